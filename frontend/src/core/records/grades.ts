/** Grade page of one service of a class for one period, as `fetchGrades` answers it. */
import type { PronoteDateText } from "./common";

export interface GradeServiceSettings {
  name: string;
  id: string;
  subject: { name: string; id: string; color: string };
  teacher: string;
  className: string;
  coefficient: string;
}

/** A grade value: empty, a decimal with a comma ("12,5"), or a special code (see core/grades.ts). */
export interface GradeRecord {
  studentId: string;
  studentName: string;
  value: string;
  /** The student joined the class after the assessment. */
  notInClass: boolean;
}

export interface AssessmentRecord {
  id: string;
  date: PronoteDateText;
  name: string;
  /** The "out of" value, as a text ("20"). */
  scale: string;
  coefficient: string;
  isLocked: boolean;
  publicationDate?: string;
  periodNames: string[];
  grades: GradeRecord[];
}

export interface GradePageStudent {
  id: string;
  name: string;
  position: number;
  specialNeeds?: unknown;
  className: string;
}

export interface GradePagePeriod {
  id: string;
  name: string;
  kind: number;
  active: boolean;
  closed: boolean;
}

export interface GradePageClass {
  id: string;
  name: string;
  kind: number;
  defaultPeriod?: { id: string; name: string; kind: number };
  periods: GradePagePeriod[];
}

export interface GradePage {
  service: GradeServiceSettings;
  assignments: AssessmentRecord[];
  students: GradePageStudent[];
  classes: GradePageClass[];
  defaultScale: string;
  roundingSettings: { student: string; class: string };
  _rawKeys?: string[];
}

/** One student's report card for one period, as `fetchBulletin` answers it. */
import type { SubjectRecord } from "./common";

export interface BulletinSubject {
  subject: SubjectRecord;
  subjectGroup?: unknown;
  coef: number;
  /** Not-a-number arrives as null in JSON. */
  averages: { student: number | null; classOverall: number | null; max: number | null; min: number | null };
  assessments: string[];
  teachers: { name: string; id: string }[];
}

export interface BulletinRecord {
  overallAssessments: { name: string; value: string }[];
  graph?: string;
  subjects: BulletinSubject[];
  url: string;
}

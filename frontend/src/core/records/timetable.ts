/** Timetable of one week, as `fetchTimetable` answers it. */
import { listFrom, type PlainDateTime, type SubjectRecord } from "./common";

interface TimetableSlot {
  id: string;
  backgroundColor?: string;
  notes?: string;
  startDate: PlainDateTime;
  endDate: PlainDateTime;
  /** Number of timetable blocks the item spans. */
  blockLength: number;
  /** First block, counted over the whole week. */
  blockPosition: number;
  weekNumber: number;
}

export interface LessonItem extends TimetableSlot {
  is: "lesson";
  /** Pronote's lesson kind (0, 3, 4: planned; 1: not a regular lesson...). */
  kind: number;
  /** Free text such as a replacement or cancellation notice. */
  status?: string;
  canceled: boolean;
  exempted: boolean;
  /** The lesson is a test ("devoir surveillé"). */
  test: boolean;
  virtualClassrooms: string[];
  subject?: SubjectRecord;
  teacherNames: string[];
  personalNames: string[];
  classrooms: string[];
  groupNames: string[];
  /** Identifier of the lesson's class-diary entry, when it has one. */
  lessonResourceID?: string;
}

/** School outing. */
export interface ActivityItem extends TimetableSlot {
  is: "activity";
  title?: string;
  attendants?: unknown;
  resourceTypeName?: string;
  resourceValue?: string;
}

export interface DetentionItem extends TimetableSlot {
  is: "detention";
  title?: string;
  teacherNames: string[];
  personalNames: string[];
  classrooms: string[];
}

export type TimetableItem = LessonItem | ActivityItem | DetentionItem;

export interface TimetableRecord {
  absences?: unknown;
  withCanceledClasses: boolean;
  classes: TimetableItem[];
}

/** Some servers answer with the bare list of items. */
export type TimetableReply = TimetableRecord | TimetableItem[];

export const timetableItems = (reply: TimetableReply | null | undefined): TimetableItem[] =>
  listFrom<TimetableItem>(reply, "classes");

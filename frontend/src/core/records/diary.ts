/** Class diary ("cahier de textes"): the sheet of one lesson, its saves, resources and homework. */
import type { AttachmentRecord, PlainDateTime, PronoteDateText, SubjectRecord } from "./common";

/** An attachment as the diary sheet lists it (no address: Pronote keeps it by identifier). */
export interface DiaryAttachment {
  id: string;
  name: string;
  kind: number;
}

export interface DiaryContent {
  id: string;
  /** HTML: shown through ui/richText, edited through core/diaryText. */
  description: string;
  category: { id: string; kind: number; iconLabel: string };
  themes: string[];
  educationalPath: number;
  attachments: DiaryAttachment[];
}

export interface DiaryHomework {
  id: string;
  description: string;
  deadline: PronoteDateText;
  givenDate: PronoteDateText;
  difficulty: number;
  duration: number;
  isFromCourseTeacher: boolean;
  forAllStudents: boolean;
  completionCount: number;
  submissionCount: number;
  totalStudents: number;
  subject: { id: string; name: string };
  color: string;
  className: string;
  attachments: DiaryAttachment[];
}

export interface DiaryEntry {
  id: string;
  courseId: string;
  locked: boolean;
  noteNextSession: string;
  privateComment: string;
  subject: { id: string; name: string };
  color: string;
  teachers: string[];
  date: PronoteDateText;
  dateEnd: PronoteDateText;
  contents: DiaryContent[];
  homework: DiaryHomework[];
}

export interface LessonLink {
  id: string;
  weekNumber: number;
  date: PronoteDateText;
}

export interface HomeworkService {
  id: string;
  name: string;
  preferred: boolean;
  periods: { id: string; name: string; start: PronoteDateText; end: PronoteDateText }[];
}

/** The diary of one lesson in one week (`cahierLoad`). */
export interface DiarySheet {
  courseStart: PronoteDateText;
  courseEnd: PronoteDateText;
  defaultHomeworkDate: PronoteDateText;
  nextCourseHomeworkDate: PronoteDateText;
  nextCourse?: LessonLink;
  previousCourse?: LessonLink;
  entries: DiaryEntry[];
  services: HomeworkService[];
  classes: { id: string; name: string; kind: number }[];
}

/** 1 create, 2 modify (keep, for attachments), 3 delete (remove, for attachments). */
export type DiaryOperation = 1 | 2 | 3;

export interface AttachmentChange extends DiaryAttachment {
  operation: DiaryOperation;
}

export interface ContentChange {
  /** The content's identifier, or a negative number for a new one. */
  id: string | number;
  operation: 1 | 2;
  category: { id: string; kind: number };
  educationalPath: number;
  themes: unknown[];
  description: string;
  attachments: AttachmentChange[];
}

export interface HomeworkChange {
  id: string | number;
  operation: 1 | 3;
  description: string;
  /** Due date "d/m/yyyy 0:0:0". */
  date: string;
  difficulty: number;
  duration: number;
  returnKind: 0;
  themes: unknown[];
  attachments: AttachmentChange[];
  forAllStudents: boolean;
}

export interface EntryChange {
  id: string | number;
  operation: 1 | 2;
  published: boolean;
  noteNextSession: string;
  privateComment: string;
  contents: ContentChange[];
  homework: HomeworkChange[];
}

/** A file already sent to Pronote's file store, to attach at the next save. */
export interface UploadedFile {
  uploadId: string;
  entityId: string | number;
  name: string;
  kind?: number;
}

export interface DiarySaveRequest {
  courseId: string;
  weekNumber: number;
  entries: EntryChange[];
  uploadedFiles?: UploadedFile[];
}

export interface DiarySaveReport {
  contentId?: string;
  homeworkId?: string;
}

/** What an attachment upload answers. */
export interface UploadReply {
  uploadId: string;
  entityId: string | number;
  name: string;
}

export interface ResourceTheme {
  id: string;
  name: string;
  subject?: SubjectRecord;
}

export interface ResourceContent {
  id: string;
  title: string;
  description: string;
  category: number;
  categoryText: string;
  files: AttachmentRecord[];
  themes: ResourceTheme[];
  educativeValue: number;
}

/** The published diary of one lesson (`fetchResourceContent`). */
export interface DiaryResource {
  id: string;
  startDate: PlainDateTime;
  endDate: PlainDateTime;
  subject?: SubjectRecord;
  haveAssignment: boolean;
  assignmentDeadline?: PlainDateTime;
  teachers: string[];
  groups: string[];
  backgroundColor?: string;
  contents: ResourceContent[];
}

/** One homework item of a published resource (`fetchResourceHomework`). */
export interface AssignmentRecord {
  id: string;
  subject?: SubjectRecord;
  description: string;
  backgroundColor?: string;
  done: boolean;
  deadline: PlainDateTime;
  attachments: AttachmentRecord[];
  difficulty: number;
  length: number;
  themes: ResourceTheme[];
  return: { kind: number; canUpload: boolean; uploaded?: AttachmentRecord };
  resourceID: string;
}

/** One lesson of a range of days (`fetchResources`). */
export interface WeekResource {
  /** The diary resource's identifier, or "course-" + the lesson id when it has none. */
  id: string;
  courseId: string;
  weekNumber: number;
  startDate: PlainDateTime;
  endDate: PlainDateTime;
  subject?: SubjectRecord;
  backgroundColor?: string;
  teachers: string[];
  groups: string[];
  classrooms: string[];
  haveAssignment?: boolean;
  contents: ResourceContent[];
  hasResource: boolean;
}

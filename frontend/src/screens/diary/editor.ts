/**
 * The diary editor's edits and the save request they make. Pure: the page keeps an
 * `EditorEdits` value, changes it with these functions and sends `buildSaveRequest`'s result.
 * The editor always works on the sheet's first entry and that entry's first content; either is
 * created at the first save when missing.
 */
import type {
  AttachmentChange,
  ContentChange,
  DiaryContent,
  DiaryEntry,
  DiaryHomework,
  DiarySaveRequest,
  DiarySheet,
  HomeworkChange,
  UploadedFile,
} from "./types";

export interface NewHomework {
  id: number; // negative, taken when added
  text: string;
  due: string; // yyyy-mm-dd
}

export interface EditorEdits {
  titleOverride?: string;
  textOverride?: string;
  newTitle: string;
  newText: string;
  categoryOverride?: { id: string; kind: number };
  newHomework: NewHomework[];
  deletedHomework: string[];
  pendingUploads: UploadedFile[];
  removedAttachments: string[];
  dirty: boolean;
}

export const noEdits = (): EditorEdits => ({
  newTitle: "",
  newText: "",
  newHomework: [],
  deletedHomework: [],
  pendingUploads: [],
  removedAttachments: [],
  dirty: false,
});

export const firstEntry = (sheet: DiarySheet | undefined): DiaryEntry | undefined => sheet?.entries?.[0];
export const firstContent = (sheet: DiarySheet | undefined): DiaryContent | undefined =>
  firstEntry(sheet)?.contents?.[0];
export const isLocked = (sheet: DiarySheet | undefined) => Boolean(firstEntry(sheet)?.locked);

/** How a description is split into the title and text the teacher edits, and packed back. */
export interface DiaryTextRules {
  compose(title: string, body: string): string;
  decompose(description: string): { title: string; body: string };
  homeworkDescription(text: string): string;
}

/** The title and text shown: the teacher's edits, else what the content holds. */
export function shownTexts(sheet: DiarySheet | undefined, edits: EditorEdits, rules: DiaryTextRules) {
  const content = firstContent(sheet);
  if (!content) return { title: edits.newTitle, text: edits.newText };
  const stored = rules.decompose(content.description ?? "");
  return { title: edits.titleOverride ?? stored.title, text: edits.textOverride ?? stored.body };
}

/** The category shown: the one chosen here, else the content's, else none (0). */
export function shownCategory(sheet: DiarySheet | undefined, edits: EditorEdits): number {
  return edits.categoryOverride?.kind ?? firstContent(sheet)?.category?.kind ?? 0;
}

// ---- edits -----------------------------------------------------------------------------------

export function editTitle(sheet: DiarySheet | undefined, edits: EditorEdits, title: string): EditorEdits {
  return firstContent(sheet) ? { ...edits, titleOverride: title, dirty: true } : { ...edits, newTitle: title, dirty: true };
}
export function editText(sheet: DiarySheet | undefined, edits: EditorEdits, text: string): EditorEdits {
  return firstContent(sheet) ? { ...edits, textOverride: text, dirty: true } : { ...edits, newText: text, dirty: true };
}
export const chooseCategory = (edits: EditorEdits, kind: number): EditorEdits => ({
  ...edits,
  categoryOverride: { id: "0", kind },
  dirty: true,
});
export const addHomework = (edits: EditorEdits, homework: NewHomework): EditorEdits => ({
  ...edits,
  newHomework: [...edits.newHomework, homework],
  dirty: true,
});
export const dropNewHomework = (edits: EditorEdits, id: number): EditorEdits => ({
  ...edits,
  newHomework: edits.newHomework.filter((h) => h.id !== id),
  dirty: true,
});
export const deleteHomework = (edits: EditorEdits, id: string): EditorEdits => ({
  ...edits,
  deletedHomework: edits.deletedHomework.includes(id) ? edits.deletedHomework : [...edits.deletedHomework, id],
  dirty: true,
});
export const removeAttachment = (edits: EditorEdits, id: string): EditorEdits => ({
  ...edits,
  removedAttachments: edits.removedAttachments.includes(id) ? edits.removedAttachments : [...edits.removedAttachments, id],
  dirty: true,
});
export const addUpload = (edits: EditorEdits, file: UploadedFile): EditorEdits => ({
  ...edits,
  pendingUploads: [...edits.pendingUploads, file],
  dirty: true,
});
export const dropUpload = (edits: EditorEdits, entityId: string | number): EditorEdits => ({
  ...edits,
  pendingUploads: edits.pendingUploads.filter((u) => u.entityId !== entityId),
  dirty: true,
});

// ---- dates -----------------------------------------------------------------------------------

/** yyyy-mm-dd as Pronote's due date text: day/month/year without leading zeros, then " 0:0:0". */
export function pronoteDueDate(isoDay: string): string {
  const [y, m, d] = isoDay.split("-").map(Number);
  return `${d}/${m}/${y} 0:0:0`;
}

/** The proposed due date (a day/month/year text) as yyyy-mm-dd; empty unless it has three parts. */
export function presetDueDate(text: string | undefined): string {
  const parts = (text ?? "").trim().split(/[\s/]+/);
  if (parts.length < 3 || !parts[2]) return "";
  const year = parts[2].slice(0, 4);
  return `${year}-${parts[1].padStart(2, "0")}-${parts[0].padStart(2, "0")}`;
}

const SHORT_WEEKDAYS = ["dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."];

/** Due date of existing homework: "mer. 12/03"; a text of fewer than three parts as it is. */
export function dueLabel(deadline: string): string {
  const parts = (deadline ?? "").split(/[\s/]+/).filter(Boolean);
  if (parts.length < 3) return deadline;
  const day = parts[0].padStart(2, "0");
  const month = parts[1].padStart(2, "0");
  const date = new Date(Number(parts[2]), Number(month) - 1, Number(day));
  const weekday = Number.isNaN(date.getTime()) ? "" : SHORT_WEEKDAYS[date.getDay()] + " ";
  return `${weekday}${day}/${month}`;
}

/** New homework's due day as dd/mm. */
export function newDueLabel(isoDay: string): string {
  const [, m, d] = isoDay.split("-");
  return `${d}/${m}`;
}

// ---- the save ----------------------------------------------------------------------------------

export interface SaveInput {
  courseId: string;
  weekNumber: number;
  sheet: DiarySheet;
  edits: EditorEdits;
  rules: DiaryTextRules;
  /** The screen's counter of new identifiers (-1000, -1001, ...). */
  takeId: () => number;
}

const keep = (a: { id: string; name: string; kind: number }, operation: 1 | 2 | 3): AttachmentChange => ({
  id: a.id,
  name: a.name,
  kind: a.kind,
  operation,
});

function homeworkDeletion(h: DiaryHomework): HomeworkChange {
  return {
    id: h.id,
    operation: 3,
    description: h.description,
    date: `${h.deadline} 0:0:0`,
    difficulty: h.difficulty,
    duration: h.duration,
    returnKind: 0,
    themes: [],
    attachments: (h.attachments ?? []).map((a) => keep(a, 2)),
    forAllStudents: h.forAllStudents,
  };
}

/** The one entry change of a save, with its content and homework changes. */
export function buildSaveRequest({ courseId, weekNumber, sheet, edits, rules, takeId }: SaveInput): DiarySaveRequest {
  const entry = firstEntry(sheet);
  const content = firstContent(sheet);
  const { title, text } = shownTexts(sheet, edits, rules);
  const description = rules.compose(title, text);
  const category = edits.categoryOverride ?? (content ? { id: content.category.id, kind: content.category.kind } : { id: "0", kind: 0 });
  const attachments: AttachmentChange[] = [
    ...(content?.attachments ?? []).map((a) => keep(a, edits.removedAttachments.includes(a.id) ? 3 : 2)),
    ...edits.pendingUploads.map((u) => ({ id: String(u.entityId), name: u.name, kind: u.kind ?? 1, operation: 1 as const })),
  ];
  const contentChange: ContentChange = content
    ? {
        id: content.id,
        operation: 2,
        category,
        educationalPath: content.educationalPath,
        themes: content.themes,
        description,
        attachments,
      }
    : { id: takeId(), operation: 1, category, educationalPath: -1, themes: [], description, attachments };
  const homework: HomeworkChange[] = [
    ...(entry?.homework ?? []).filter((h) => edits.deletedHomework.includes(h.id)).map(homeworkDeletion),
    ...edits.newHomework.map(
      (h): HomeworkChange => ({
        id: h.id,
        operation: 1,
        description: rules.homeworkDescription(h.text),
        date: pronoteDueDate(h.due),
        difficulty: 0,
        duration: 0,
        returnKind: 0,
        themes: [],
        attachments: [],
        forAllStudents: true,
      }),
    ),
  ];
  return {
    courseId,
    weekNumber,
    entries: [
      {
        id: entry ? entry.id : takeId(),
        operation: entry ? 2 : 1,
        published: false,
        noteNextSession: entry?.noteNextSession ?? "",
        privateComment: entry?.privateComment ?? "",
        contents: [contentChange],
        homework,
      },
    ],
    uploadedFiles: edits.pendingUploads.map(({ uploadId, entityId, name, kind }) => ({ uploadId, entityId, name, kind: kind ?? 1 })),
  };
}

/**
 * The edits once the school accepted a save. The sheet is then read again (silently): the
 * identifiers of what the save created are only known from it, so a second save from the same
 * editor modifies the new entry instead of creating another one. Attachment changes and the
 * saved title and text stay until that reload arrives, so that a failed reload never shows the
 * old text as if the save had been lost.
 */
export function afterSave(edits: EditorEdits): EditorEdits {
  return { ...edits, dirty: false, newHomework: [], deletedHomework: [] };
}

/**
 * The edits once a silent reload after a save arrived: attachment changes are in the sheet.
 * When the save created the content, the title and text typed for it move to the content's
 * overrides (if typed again since) or go (they are the content's now).
 */
export function afterSilentReload(edits: EditorEdits, sheet: DiarySheet): EditorEdits {
  const next: EditorEdits = { ...edits, pendingUploads: [], removedAttachments: [] };
  // Nothing typed since the save: the sheet now holds the saved title and text.
  if (!edits.dirty) {
    next.titleOverride = undefined;
    next.textOverride = undefined;
  }
  if (!firstContent(sheet)) return next;
  if (edits.dirty) {
    next.titleOverride = edits.titleOverride ?? edits.newTitle;
    next.textOverride = edits.textOverride ?? edits.newText;
  }
  next.newTitle = "";
  next.newText = "";
  return next;
}

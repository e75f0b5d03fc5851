/**
 * One way for screens to read and write teacher data: the local functions over the active
 * account's session on the native shells, the companion web API in a browser. Screens never
 * test the platform themselves. The pending list is computed natively on the desktop. What
 * exists only as a companion endpoint (labels, diary uploads) is unavailable on the desktop: it rejects with `UnavailableError` rather
 * than being sent to the page's own origin, which would answer with the entry page.
 */
import { useMemo } from "react";
import type { AuthedCalls } from "./api";
import { localFunctions } from "./native";
import { isNativeShell } from "./platform";
import type {
  AssignmentRecord,
  AttendanceSaveRequest,
  AttendanceSheet,
  BulletinRecord,
  ClassRecord,
  DiaryResource,
  DiarySaveReport,
  DiarySaveRequest,
  DiarySheet,
  DiscussionLabel,
  DiscussionListReply,
  GradePage,
  LabelReply,
  MessageListReply,
  PendingTasks,
  PeriodSummary,
  Recipient,
  RecipientChoice,
  ServiceRecord,
  StudentRecord,
  TimetableReply,
  UploadReply,
  WeekResource,
} from "./records";
import { useApi } from "./useApi";

/** An operation the current platform does not offer (name "UnavailableError"). */
export class UnavailableError extends Error {
  operation: string;

  constructor(operation: string) {
    super(operation + " is not available in the desktop application");
    this.name = "UnavailableError";
    this.operation = operation;
  }
}

export function isUnavailableError(error: unknown): error is UnavailableError {
  return error instanceof Error && error.name === "UnavailableError";
}

/** Pronote's default recipient kind for a new discussion: teachers. */
const TEACHER_KIND = 3;

const segment = encodeURIComponent;

/** A label as the companion service expects it. */
type LabelRef = Pick<DiscussionLabel, "id" | "name" | "kind">;

export interface DataAccess {
  native: boolean;
  fetchTimetable(date?: string): Promise<TimetableReply>;
  fetchClasses(): Promise<ClassRecord[]>;
  fetchPeriods(): Promise<PeriodSummary[]>;
  fetchServices(classKey: string, period?: string): Promise<ServiceRecord[]>;
  fetchStudents(classKey: string, period?: string): Promise<StudentRecord[]>;
  fetchGrades(classKey: string, service?: string, period?: string): Promise<GradePage>;
  fetchBulletin(student: string, classKey: string, period?: string): Promise<BulletinRecord>;
  fetchDiscussions(): Promise<DiscussionListReply>;
  /** `id` is the discussion's `participantsMessageID`; `index` its position in the last list. */
  fetchDiscussionMessages(id: string, index?: number): Promise<MessageListReply>;
  sendMessage(id: string, content: string, index?: number): Promise<unknown>;
  modifyDiscussionLabels(id: string, add: LabelRef[], remove: LabelRef[]): Promise<LabelReply>;
  createLabel(name: string): Promise<LabelReply>;
  deleteLabel(label: LabelRef): Promise<LabelReply>;
  renameLabel(label: LabelRef, newName: string): Promise<LabelReply>;
  changeLabelColor(label: LabelRef, color: string): Promise<LabelReply>;
  fetchRecipients(kind?: number): Promise<Recipient[]>;
  createDiscussion(subject: string, content: string, recipients: RecipientChoice[]): Promise<unknown>;
  /** Lessons of a range of days (yyyy-mm-dd), as week resources. */
  fetchResources(from?: string, to?: string): Promise<WeekResource[]>;
  /** Lessons of the school week (Monday to Friday) that starts on `monday` (yyyy-mm-dd). */
  fetchWeekResources(monday: string): Promise<WeekResource[]>;
  fetchResourceContent(id: string): Promise<DiaryResource>;
  fetchResourceHomework(id: string): Promise<AssignmentRecord[]>;
  /** The diary of one lesson; `fresh` bypasses any cache after a save. */
  cahierLoad(courseId: string, weekNumber: number, options?: { fresh?: boolean }): Promise<DiarySheet>;
  cahierSave(request: DiarySaveRequest): Promise<DiarySaveReport>;
  /** Sends a file to Pronote's file store, to attach at the next save. */
  uploadDiaryAttachment(file: File): Promise<UploadReply>;
  fetchAttendanceSheet(courseId: string, date: string): Promise<AttendanceSheet>;
  saveAttendanceSheet(sheet: AttendanceSaveRequest): Promise<unknown>;
  fetchPendingTasks(): Promise<PendingTasks>;
}

/** yyyy-mm-dd of the Friday of the week whose Monday is given. */
function fridayOf(monday: string): string {
  const [y, m, d] = monday.split("-").map(Number);
  const friday = new Date(Date.UTC(y, m - 1, d + 4));
  return friday.toISOString().slice(0, 10);
}

export function createDataAccess(nativePlatform: boolean, api: AuthedCalls): DataAccess {
  const local = nativePlatform ? localFunctions : null;
  const hasIndex = (index?: number): index is number =>
    typeof index === "number" && Number.isInteger(index) && index >= 0;
  /** Companion-only operations: refused on the native shells, never sent to the page's origin. */
  const companionOnly = <T,>(operation: string, call: () => Promise<T>): Promise<T> =>
    local ? Promise.reject(new UnavailableError(operation)) : call();

  return {
    native: nativePlatform,
    fetchTimetable: (date) =>
      local ? local.fetchTimetable(date) : api.fetchApi<TimetableReply>("/api/timetable", { date }),
    fetchClasses: () => (local ? local.fetchClasses() : api.fetchApi<ClassRecord[]>("/api/gradebook/classes")),
    fetchPeriods: () => (local ? local.fetchPeriods() : api.fetchApi<PeriodSummary[]>("/api/gradebook/periods")),
    fetchServices: (classKey, period) =>
      local
        ? local.fetchServices(classKey, period)
        : api.fetchApi<ServiceRecord[]>("/api/gradebook/services", { class: classKey, period }),
    fetchStudents: (classKey, period) =>
      local
        ? local.fetchStudents(classKey, period)
        : api.fetchApi<StudentRecord[]>("/api/gradebook/students", { class: classKey, period }),
    fetchGrades: (classKey, service, period) =>
      local
        ? local.fetchGrades(classKey, service, period)
        : api.fetchApi<GradePage>("/api/gradebook/grades", { class: classKey, service, period }),
    fetchBulletin: (student, classKey, period) =>
      local
        ? local.fetchBulletin(student, classKey, period)
        : api.fetchApi<BulletinRecord>("/api/gradebook/bulletin", { student, class: classKey, period }),
    fetchDiscussions: () =>
      local ? local.fetchDiscussionsList() : api.fetchApi<DiscussionListReply>("/api/discussions"),
    // Without a position the desktop reads the discussion by its identifier.
    fetchDiscussionMessages: (id, index) =>
      local
        ? hasIndex(index)
          ? local.fetchDiscussionMessagesByIndex(index)
          : local.fetchDiscussionDetail(id)
        : api.fetchApi<MessageListReply>("/api/discussions/" + segment(id) + "/messages"),
    sendMessage: (id, content, index) =>
      local
        ? hasIndex(index)
          ? local.sendDiscussionMessageByIndex(index, content)
          : local.sendDiscussionMessage(id, content)
        : api.postApi("/api/discussions/" + segment(id) + "/send", { content }),
    modifyDiscussionLabels: (id, add, remove) =>
      companionOnly("modifyDiscussionLabels", () =>
        api.postApi<LabelReply>("/api/discussions/" + segment(id) + "/labels", { add, remove }),
      ),
    createLabel: (name) =>
      companionOnly("createLabel", () => api.postApi<LabelReply>("/api/discussions/labels/create", { name })),
    deleteLabel: (label) =>
      companionOnly("deleteLabel", () => api.postApi<LabelReply>("/api/discussions/labels/delete", { label })),
    renameLabel: (label, newName) =>
      companionOnly("renameLabel", () =>
        api.postApi<LabelReply>("/api/discussions/labels/rename", { label, newName }),
      ),
    changeLabelColor: (label, color) =>
      companionOnly("changeLabelColor", () =>
        api.postApi<LabelReply>("/api/discussions/labels/color", { label, color }),
      ),
    fetchRecipients: (kind) =>
      local
        ? local.fetchRecipients(kind ?? TEACHER_KIND)
        : api.fetchApi<Recipient[]>("/api/discussions/recipients", {
            kind: kind === undefined ? undefined : String(kind),
          }),
    createDiscussion: (subject, content, recipients) =>
      local
        ? local.createNewDiscussion(subject, content, recipients)
        : api.postApi("/api/discussions/new", { subject, content, recipients }),
    fetchResources: (from, to) =>
      local ? local.fetchResources(from, to) : api.fetchApi<WeekResource[]>("/api/assignments", { from, to }),
    fetchWeekResources: (monday) =>
      local
        ? local.fetchResources(monday, fridayOf(monday))
        : api.fetchApi<WeekResource[]>("/api/assignments", { week: monday }),
    fetchResourceContent: (id) =>
      local ? local.fetchResourceById(id) : api.fetchApi<DiaryResource>("/api/assignments/resource/" + segment(id)),
    fetchResourceHomework: (id) =>
      local
        ? local.fetchResourceHomework(id)
        : api.fetchApi<AssignmentRecord[]>("/api/assignments/resource/" + segment(id) + "/homework"),
    cahierLoad: (courseId, weekNumber, options) =>
      local
        ? local.cahierLoad(courseId, weekNumber)
        : api.fetchApi<DiarySheet>("/api/cahier/load", {
            courseId,
            weekNumber: String(weekNumber),
            _t: options?.fresh ? String(Date.now()) : undefined,
          }),
    cahierSave: (request) =>
      local ? local.cahierSave(request) : api.postApi<DiarySaveReport>("/api/cahier/save", request),
    uploadDiaryAttachment: (file) =>
      companionOnly("uploadDiaryAttachment", () => {
        const form = new FormData();
        form.append("file", file);
        return api.callApi<UploadReply>("/api/cahier/upload", { method: "POST", body: form });
      }),
    fetchAttendanceSheet: (courseId, date) =>
      local
        ? local.fetchAttendanceSheet(courseId, date)
        : api.fetchApi<AttendanceSheet>("/api/attendance/sheet", { courseId, date }),
    saveAttendanceSheet: (sheet) =>
      local ? local.saveAttendanceSheet(sheet) : api.postApi("/api/attendance/sheet", sheet),
    fetchPendingTasks: () =>
      local ? local.fetchPendingTasks() : api.fetchApi<PendingTasks>("/api/attendance/pending"),
  };
}

/** The data access facade for screens. */
export function useDataAccess(): DataAccess {
  const api = useApi();
  return useMemo(() => createDataAccess(isNativeShell(), api), [api]);
}

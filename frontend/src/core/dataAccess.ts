/**
 * One way for screens to read and write teacher data: the local functions over the active
 * account's session on the native shells, the companion web API in a browser.
 */
import { useMemo } from "react";
import type { AuthedCalls } from "./api";
import { localFunctions } from "./native";
import { isNativeShell } from "./platform";
import { useApi } from "./useApi";

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Json = any; // records are screen-specific

/** Pronote's default recipient kind for a new discussion: teachers. */
const TEACHER_KIND = 3;

const segment = encodeURIComponent;

export interface DataAccess {
  native: boolean;
  fetchTimetable(date?: string): Promise<Json>;
  fetchClasses(): Promise<Json>;
  fetchServices(classKey: string, period?: string): Promise<Json>;
  fetchStudents(classKey: string, period?: string): Promise<Json>;
  fetchGrades(classKey: string, service?: string, period?: string): Promise<Json>;
  fetchBulletin(student: string, classKey: string, period?: string): Promise<Json>;
  fetchDiscussions(): Promise<Json>;
  fetchDiscussionMessages(id: string, index?: number): Promise<Json>;
  sendMessage(id: string, content: string, index?: number): Promise<Json>;
  modifyDiscussionLabels(id: string, add: unknown[], remove: unknown[]): Promise<Json>;
  createLabel(name: string): Promise<Json>;
  deleteLabel(label: unknown): Promise<Json>;
  renameLabel(label: unknown, newName: string): Promise<Json>;
  changeLabelColor(label: unknown, color: string): Promise<Json>;
  fetchRecipients(kind?: number): Promise<Json>;
  createDiscussion(subject: string, content: string, recipients: unknown[]): Promise<Json>;
  fetchResources(from?: string, to?: string): Promise<Json>;
  fetchResourceContent(id: string): Promise<Json>;
  fetchAttendanceSheet(courseId: string, date: string): Promise<Json>;
  saveAttendanceSheet(sheet: Json): Promise<Json>;
  fetchPendingTasks(): Promise<Json>;
}

export function createDataAccess(nativePlatform: boolean, api: AuthedCalls): DataAccess {
  const local = nativePlatform ? localFunctions : null;
  const hasIndex = (index?: number) => typeof index === "number" && Number.isInteger(index) && index >= 0;
  return {
    native: nativePlatform,
    fetchTimetable: (date) => (local ? local.fetchTimetable(date) : api.fetchApi("/api/timetable", { date })),
    fetchClasses: () => (local ? local.fetchClasses() : api.fetchApi("/api/gradebook/classes")),
    fetchServices: (classKey, period) =>
      local ? local.fetchServices(classKey, period) : api.fetchApi("/api/gradebook/services", { class: classKey, period }),
    fetchStudents: (classKey, period) =>
      local ? local.fetchStudents(classKey, period) : api.fetchApi("/api/gradebook/students", { class: classKey, period }),
    fetchGrades: (classKey, service, period) =>
      local
        ? local.fetchGrades(classKey, service, period)
        : api.fetchApi("/api/gradebook/grades", { class: classKey, service, period }),
    fetchBulletin: (student, classKey, period) =>
      local
        ? local.fetchBulletin(student, classKey, period)
        : api.fetchApi("/api/gradebook/bulletin", { student, class: classKey, period }),
    fetchDiscussions: () => (local ? local.fetchDiscussionsList() : api.fetchApi("/api/discussions")),
    fetchDiscussionMessages: (id, index) =>
      local && hasIndex(index)
        ? local.fetchDiscussionMessagesByIndex(index!)
        : api.fetchApi("/api/discussions/" + segment(id) + "/messages"),
    sendMessage: (id, content, index) =>
      local && hasIndex(index)
        ? local.sendDiscussionMessageByIndex(index!, content)
        : api.postApi("/api/discussions/" + segment(id) + "/send", { content }),
    modifyDiscussionLabels: (id, add, remove) =>
      api.postApi("/api/discussions/" + segment(id) + "/labels", { add, remove }),
    createLabel: (name) => api.postApi("/api/discussions/labels/create", { name }),
    deleteLabel: (label) => api.postApi("/api/discussions/labels/delete", { label }),
    renameLabel: (label, newName) => api.postApi("/api/discussions/labels/rename", { label, newName }),
    changeLabelColor: (label, color) => api.postApi("/api/discussions/labels/color", { label, color }),
    fetchRecipients: (kind) =>
      local
        ? local.fetchRecipients(kind ?? TEACHER_KIND)
        : api.fetchApi("/api/discussions/recipients", { kind: kind === undefined ? undefined : String(kind) }),
    createDiscussion: (subject, content, recipients) =>
      local
        ? local.createNewDiscussion(subject, content, recipients)
        : api.postApi("/api/discussions/new", { subject, content, recipients }),
    fetchResources: (from, to) => (local ? local.fetchResources(from, to) : api.fetchApi("/api/assignments", { from, to })),
    fetchResourceContent: (id) =>
      local ? local.fetchResourceById(id) : api.fetchApi("/api/assignments/resource/" + segment(id)),
    fetchAttendanceSheet: (courseId, date) =>
      local ? local.fetchAttendanceSheet(courseId, date) : api.fetchApi("/api/attendance/sheet", { courseId, date }),
    saveAttendanceSheet: (sheet) =>
      local ? local.saveAttendanceSheet(sheet) : api.postApi("/api/attendance/sheet", sheet),
    fetchPendingTasks: () => api.fetchApi("/api/attendance/pending"),
  };
}

/** The data access facade for screens. */
export function useDataAccess(): DataAccess {
  const api = useApi();
  return useMemo(() => createDataAccess(isNativeShell(), api), [api]);
}

/**
 * Every native command the application core calls, in one place: a renamed command or argument
 * is one edit here. Commands take named camelCase arguments; failures arrive as Errors carrying
 * the host's `name`, `message` and extra members (see bridge.ts).
 */
import { invoke } from "./bridge";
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
  DiscussionList,
  GradePage,
  MessageList,
  PendingTasks,
  PeriodSummary,
  Recipient,
  RecipientChoice,
  ServiceRecord,
  StudentRecord,
  TimetableReply,
  WeekResource,
} from "./records";

// ---------------------------------------------------------------------------------------------
// Key-value store file of the host ("credentials.json")

export const STORE_FILE = "credentials.json";

export const storeGet = (key: string) => invoke<unknown>("store_get", { path: STORE_FILE, key });
export const storeSet = (key: string, value: string) => invoke<void>("store_set", { path: STORE_FILE, key, value });
export const storeDelete = (key: string) => invoke<boolean>("store_delete", { path: STORE_FILE, key });
export const storeSave = () => invoke<void>("store_save", { path: STORE_FILE });

// ---------------------------------------------------------------------------------------------
// Reconnection tokens: the core keeps them in the OS keyring by profile id; the page never sees
// one. Results may carry a French notice (the keyring is unusable), shown once as a toast.

/** Window event carrying a notice of the host for the teacher (its text in `detail`). */
export const NATIVE_NOTICE_EVENT = "kavel-notice";

function relayNotice<T>(result: T): T {
  const notice = (result as { notice?: unknown } | null)?.notice;
  if (typeof notice === "string" && notice) {
    console.log("[Tokens] Notice shown:", notice);
    window.dispatchEvent(new CustomEvent(NATIVE_NOTICE_EVENT, { detail: notice }));
  }
  return result;
}

/** A failure may carry the notice too (no token could be read): shown, then passed on. */
function relayNoticeOfFailure(error: unknown): never {
  relayNotice(error);
  throw error;
}

/** Which of these profiles have a reconnection token. */
export const tokenPresence = (profileIds: string[]) =>
  invoke<{ present: string[]; notice?: string }>("token_presence", { profileIds }).then(relayNotice);
/** Drops a removed profile's token. */
export const tokenForget = (profileId: string) => invoke<void>("token_forget", { profileId });

// ---------------------------------------------------------------------------------------------
// Native session manager

/** Reconnection data that Pronote handed out at sign-in (its token stays native). */
export interface RefreshInfo {
  /** Whether Pronote handed out a token (kept by the core for the profile). */
  hasToken?: boolean;
  /** Browser sign-ins only (the companion service's reply); never on the desktop. */
  token?: string;
  username: string;
  deviceUUID: string;
  navigatorIdentifier?: string;
}

/** What every native sign-in answers (the session itself stays in the native registry). */
export interface NativeLoginOutcome {
  /** Pronote URL of the session. */
  pronoteUrl: string;
  user: { name: string; establishment: string };
  refreshInfo?: RefreshInfo | null;
}

/**
 * Rejection of a sign-in that stops on double authentication: name "NativeSecurityError",
 * `pendingId` names the half-open session kept natively, plus the security flags
 * (shouldCustomPassword, shouldEnterPIN, shouldEnterSource, ...).
 */
export interface NativeSecurityErrorShape extends Error {
  name: "NativeSecurityError";
  pendingId: string;
  [flag: string]: unknown;
}

export function isNativeSecurityError(error: unknown): error is NativeSecurityErrorShape {
  return error instanceof Error && error.name === "NativeSecurityError";
}

/** The outcome names its Pronote URL; when the host leaves it out, it is the one signed in to. */
const withUrl = (pronoteUrl: string) => (outcome: NativeLoginOutcome) => ({
  ...outcome,
  pronoteUrl: outcome?.pronoteUrl || pronoteUrl,
});

export const nativeLoginCredentials = (pronoteUrl: string, username: string, password: string, deviceUUID?: string) =>
  invoke<NativeLoginOutcome>("login_credentials", {
    pronoteUrl,
    username,
    password,
    deviceUUID: deviceUUID || undefined,
  }).then(withUrl(pronoteUrl));

export const nativeLoginWithCAS = (
  pronoteUrl: string,
  html: string,
  deviceUUID: string,
  deviceKnown: boolean,
  navigatorIdentifier?: string,
) =>
  invoke<NativeLoginOutcome>("login_cas", { pronoteUrl, html, deviceUUID, deviceKnown, navigatorIdentifier }).then(
    withUrl(pronoteUrl),
  );

export const nativeLoginWithCASTicket = (
  pronoteUrl: string,
  identifiant: string,
  deviceUUID: string,
  deviceKnown: boolean,
  navigatorIdentifier?: string,
) =>
  invoke<NativeLoginOutcome>("login_cas_ticket", { pronoteUrl, identifiant, deviceUUID, deviceKnown, navigatorIdentifier }).then(
    withUrl(pronoteUrl),
  );

export const nativeCompleteSecurity = (pendingId: string, pin?: string) =>
  invoke<NativeLoginOutcome>("complete_security", { pendingId, pin });

/** Token sign-in of a saved profile: the core reads its token by the profile's id. */
export const nativeReconnectProfile = (profileId: string, pronoteUrl: string, username: string, deviceUUID: string) =>
  invoke<NativeLoginOutcome & { notice?: string }>("reconnect_profile", { profileId, pronoteUrl, username, deviceUUID })
    .then(relayNotice, relayNoticeOfFailure)
    .then(withUrl(pronoteUrl));

/** Drops a pending double-authentication stop that the user abandoned. */
export const nativeAbandonSecurity = (pendingId: string) => invoke<void>("abandon_security", { pendingId });
export const sessionAny = () => invoke<boolean>("session_any", {});

/** Closes every session. */
export const nativeLogout = () => invoke<void>("logout", {});

/** Ties the last sign-in's session, and its token, to the profile. */
export const sessionAdoptDefault = (profileId: string) =>
  invoke<{ hasToken?: boolean; notice?: string } | null>("session_adopt_default", { profileId }).then(relayNotice);
export const sessionSelect = (profileId: string) => invoke<void>("session_select", { profileId });
export const sessionHas = (profileId?: string) => invoke<boolean>("session_has", profileId ? { profileId } : {});
export const sessionRemove = (profileId: string) => invoke<void>("session_remove", { profileId });
export const sessionClear = () => invoke<void>("session_clear", {});

// ---------------------------------------------------------------------------------------------
// Teacher data (local functions of the services; results are already plain records). The record
// types mirror the native mappers (core/services/*); this table is where the page trusts them.

export const localFunctions = {
  fetchTimetable: (date?: string) => invoke<TimetableReply>("fetch_timetable", { date }),
  fetchClasses: () => invoke<ClassRecord[]>("fetch_classes", {}),
  fetchPeriods: () => invoke<PeriodSummary[]>("fetch_periods", {}),
  fetchServices: (classKey: string, period?: string) => invoke<ServiceRecord[]>("fetch_services", { classKey, period }),
  fetchStudents: (classKey: string, period?: string) => invoke<StudentRecord[]>("fetch_students", { classKey, period }),
  fetchGrades: (classKey: string, service?: string, period?: string) =>
    invoke<GradePage>("fetch_grades", { classKey, service, period }),
  fetchBulletin: (student: string, classKey: string, period?: string) =>
    invoke<BulletinRecord>("fetch_bulletin", { student, classKey, period }),
  fetchDiscussionsList: () => invoke<DiscussionList>("fetch_discussions_list", {}),
  fetchDiscussionMessagesByIndex: (index: number, markAsRead?: boolean) =>
    invoke<MessageList>("fetch_discussion_messages_by_index", { index, markAsRead }),
  sendDiscussionMessageByIndex: (index: number, content: string) =>
    invoke<null>("send_discussion_message_by_index", { index, content }),
  fetchRecipients: (kind?: number) => invoke<Recipient[]>("fetch_recipients", { kind }),
  createNewDiscussion: (subject: string, content: string, recipients: RecipientChoice[]) =>
    invoke<null>("create_new_discussion", { subject, content, recipients }),
  fetchResources: (from?: string, to?: string) => invoke<WeekResource[]>("fetch_resources", { from, to }),
  fetchResourceById: (id: string) => invoke<DiaryResource>("fetch_resource_by_id", { id }),
  fetchResourceHomework: (id: string) => invoke<AssignmentRecord[]>("fetch_resource_homework", { id }),
  fetchAttendanceSheet: (courseId: string, date: string) =>
    invoke<AttendanceSheet>("fetch_attendance_sheet", { courseId, date }),
  /** Roll calls and diaries still to do this week, computed natively (kept a minute per account). */
  fetchPendingTasks: () => invoke<PendingTasks>("fetch_pending_tasks", {}),
  /** The week holding `date` (yyyy-mm-dd) as an iCalendar text, written by the core. */
  exportTimetableIcs: (date: string) => invoke<string>("export_timetable_ics", { date }),
  /** The sheet's `date` (yyyy-mm-dd) is turned into a calendar date on the native side. */
  saveAttendanceSheet: (sheet: AttendanceSaveRequest) => invoke<null>("save_attendance_sheet", { sheet }),
  cahierLoad: (courseId: string, weekNumber: number) => invoke<DiarySheet>("cahier_load", { courseId, weekNumber }),
  cahierSave: (request: DiarySaveRequest) => invoke<DiarySaveReport>("cahier_save", { request }),
  /** A file of the school's server fetched with the session: {name, contentType, size, base64}. */
  downloadAttachment: (url: string) =>
    invoke<{ name: string; contentType: string; size: number; base64: string }>("download_attachment", { url }),
  /** The same, written where the teacher chooses (the host's save dialog): {saved, name, size, path?}. */
  saveAttachment: (url: string) =>
    invoke<{ saved: boolean; name: string; size: number; path?: string }>("save_attachment", { url }),
  /** A file the page made (an export), written where the teacher chooses: {saved, name, size, path?}. */
  saveExport: (fileName: string, content: string) =>
    invoke<{ saved: boolean; name: string; size: number; path?: string }>("save_export", { fileName, content }),
  fetchDiscussionDetail: (participantsMessageID: string, markAsRead?: boolean) =>
    invoke<MessageList>("fetch_discussion_detail", { participantsMessageID, markAsRead }),
  sendDiscussionMessage: (participantsMessageID: string, content: string) =>
    invoke<null>("send_discussion_message", { participantsMessageID, content }),
};

/**
 * A stand-in data access facade for page tests: every call is a `vi.fn` answering an empty
 * reply unless the test gives its own. Page tests hand it to the screens by mocking
 * `useDataAccess`:
 *
 *   const fake = vi.hoisted(() => ({ data: undefined as unknown }));
 *   vi.mock("../../core/dataAccess", async (original) => ({ ...(await original()), useDataAccess: () => fake.data }));
 *   fake.data = fakeDataAccess({ fetchWeekResources: async () => [lesson] });
 */
import { vi, type Mock } from "vitest";
import type { DataAccess } from "../dataAccess";

export type FakeDataAccess = {
  [K in keyof DataAccess]: DataAccess[K] extends (...args: infer A) => infer R ? Mock<(...args: A) => R> : DataAccess[K];
};

const EMPTY_SHEET = {
  courseStart: "",
  courseEnd: "",
  defaultHomeworkDate: "",
  nextCourseHomeworkDate: "",
  entries: [],
  services: [],
  classes: [],
};

export function fakeDataAccess(overrides: Partial<Omit<DataAccess, "native">> & { native?: boolean } = {}): FakeDataAccess {
  const defaults: Omit<DataAccess, "native"> = {
    fetchTimetable: async () => ({ classes: [] }) as never,
    fetchClasses: async () => [],
    fetchPeriods: async () => [],
    fetchServices: async () => [],
    fetchStudents: async () => [],
    fetchGrades: async () => ({}) as never,
    fetchBulletin: async () => ({}) as never,
    fetchDiscussions: async () => [] as never,
    fetchDiscussionMessages: async () => [] as never,
    sendMessage: async () => ({}),
    modifyDiscussionLabels: async () => ({}) as never,
    createLabel: async () => ({}) as never,
    deleteLabel: async () => ({}) as never,
    renameLabel: async () => ({}) as never,
    changeLabelColor: async () => ({}) as never,
    fetchRecipients: async () => [],
    createDiscussion: async () => ({}),
    fetchResources: async () => [],
    fetchWeekResources: async () => [],
    fetchResourceContent: async () => ({ contents: [] }) as never,
    fetchResourceHomework: async () => [],
    cahierLoad: async () => EMPTY_SHEET,
    cahierSave: async () => ({}),
    uploadDiaryAttachment: async () => ({ uploadId: "U1", entityId: -1, name: "fichier.pdf" }),
    fetchAttendanceSheet: async () => ({}) as never,
    saveAttendanceSheet: async () => ({}),
    fetchPendingTasks: async () => ({ pendingAttendance: [], pendingCahier: [] }) as never,
  };
  const { native = false, ...calls } = overrides;
  const fake: Record<string, unknown> = { native };
  for (const [name, implementation] of Object.entries({ ...defaults, ...calls })) fake[name] = vi.fn(implementation);
  return fake as FakeDataAccess;
}

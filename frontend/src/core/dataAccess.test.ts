import { afterEach, describe, expect, it, vi } from "vitest";
import type { AuthedCalls } from "./api";
import { createDataAccess, isUnavailableError } from "./dataAccess";
import { resetPlatformCacheForTests } from "./platform";
import { installFakeHost } from "./testing/fakeHost";

function companion() {
  const calls = {
    fetchApi: vi.fn(async (..._args: unknown[]) => ({})),
    postApi: vi.fn(async (..._args: unknown[]) => ({})),
    callApi: vi.fn(async (..._args: unknown[]) => ({})),
  };
  // The mocks answer an empty object whatever record type the caller expects.
  return calls as typeof calls & AuthedCalls;
}

afterEach(() => {
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

describe("data access", () => {
  it("calls the local functions on the desktop, by position or else by identifier", async () => {
    const host = installFakeHost({
      fetch_discussion_messages_by_index: () => ({ sents: ["m"] }),
      fetch_discussion_detail: () => ({ sents: [] }),
      fetch_recipients: () => [],
      fetch_resources: () => [],
      fetch_periods: () => [],
      cahier_load: () => ({}),
      fetch_resource_homework: () => [],
      fetch_pending_tasks: () => ({ pendingAttendance: [], pendingCahier: [] }),
    });
    const api = companion();
    const data = createDataAccess(true, api);

    await expect(data.fetchDiscussionMessages("a/b", 2)).resolves.toEqual({ sents: ["m"] });
    await data.fetchDiscussionMessages("a/b");
    await data.fetchRecipients();
    await data.fetchWeekResources("2026-03-09");
    await data.fetchPeriods();
    await data.cahierLoad("c1", 27, { fresh: true });
    await data.fetchResourceHomework("r1");
    await data.fetchPendingTasks();

    expect(host.calls.map((c) => [c.command, c.args])).toEqual([
      ["fetch_discussion_messages_by_index", { index: 2 }],
      ["fetch_discussion_detail", { participantsMessageID: "a/b" }],
      ["fetch_recipients", { kind: 3 }],
      ["fetch_resources", { from: "2026-03-09", to: "2026-03-13" }],
      ["fetch_periods", {}],
      ["cahier_load", { courseId: "c1", weekNumber: 27 }],
      ["fetch_resource_homework", { id: "r1" }],
      ["fetch_pending_tasks", {}],
    ]);
    expect(api.fetchApi).not.toHaveBeenCalled();
  });

  it("refuses companion-only operations on the desktop without sending anything", async () => {
    installFakeHost();
    const api = companion();
    const data = createDataAccess(true, api);
    const label = { id: "1", name: "Important", kind: 0 };
    const refused = [
      data.createLabel("Important"),
      data.deleteLabel(label),
      data.renameLabel(label, "Urgent"),
      data.changeLabelColor(label, "#3498DB"),
      data.modifyDiscussionLabels("d1", [label], []),
      data.uploadDiaryAttachment(new File(["x"], "cours.pdf")),
    ];
    for (const call of refused) {
      const failure = await call.then(
        () => null,
        (error: unknown) => error,
      );
      expect(isUnavailableError(failure)).toBe(true);
    }
    expect(api.fetchApi).not.toHaveBeenCalled();
    expect(api.postApi).not.toHaveBeenCalled();
    expect(api.callApi).not.toHaveBeenCalled();
  });

  it("calls the companion endpoints in a browser", async () => {
    const api = companion();
    const data = createDataAccess(false, api);
    await data.fetchGrades("6A", undefined, "Trimestre 1");
    await data.fetchRecipients(4);
    await data.sendMessage("d 1", "Bonjour", 0);
    await data.fetchWeekResources("2026-03-09");
    await data.fetchResourceHomework("r/1");
    await data.fetchPendingTasks();
    await data.createLabel("Important");
    await data.uploadDiaryAttachment(new File(["x"], "cours.pdf"));
    expect(api.fetchApi.mock.calls).toEqual([
      ["/api/gradebook/grades", { class: "6A", service: undefined, period: "Trimestre 1" }],
      ["/api/discussions/recipients", { kind: "4" }],
      ["/api/assignments", { week: "2026-03-09" }],
      ["/api/assignments/resource/r%2F1/homework"],
      ["/api/attendance/pending"],
    ]);
    expect(api.postApi.mock.calls).toEqual([
      ["/api/discussions/d%201/send", { content: "Bonjour" }],
      ["/api/discussions/labels/create", { name: "Important" }],
    ]);
    const [path, init] = api.callApi.mock.calls[0] as unknown as [string, RequestInit];
    expect(path).toBe("/api/cahier/upload");
    expect((init.body as FormData).get("file")).toBeInstanceOf(File);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import type { AuthedCalls } from "./api";
import { createDataAccess } from "./dataAccess";
import { resetPlatformCacheForTests } from "./platform";
import { installFakeHost } from "./testing/fakeHost";

function companion(): AuthedCalls & { fetchApi: ReturnType<typeof vi.fn>; postApi: ReturnType<typeof vi.fn> } {
  return { fetchApi: vi.fn(async () => ({})), postApi: vi.fn(async () => ({})), callApi: vi.fn(async () => ({})) } as never;
}

afterEach(() => {
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

describe("data access", () => {
  it("calls the local function on the desktop, the endpoint for what has none", async () => {
    const host = installFakeHost({ fetch_discussion_messages_by_index: () => ["m"], fetch_recipients: () => [] });
    const api = companion();
    const data = createDataAccess(true, api);

    await expect(data.fetchDiscussionMessages("a/b", 2)).resolves.toEqual(["m"]);
    await data.fetchDiscussionMessages("a/b");
    await data.fetchRecipients();
    await data.createLabel("Important");

    expect(host.calls.map((c) => [c.command, c.args])).toEqual([
      ["fetch_discussion_messages_by_index", { index: 2 }],
      ["fetch_recipients", { kind: 3 }],
    ]);
    expect(api.fetchApi).toHaveBeenCalledWith("/api/discussions/a%2Fb/messages");
    expect(api.postApi).toHaveBeenCalledWith("/api/discussions/labels/create", { name: "Important" });
  });

  it("calls the companion endpoints in a browser", async () => {
    const api = companion();
    const data = createDataAccess(false, api);
    await data.fetchGrades("6A", undefined, "Trimestre 1");
    await data.fetchRecipients(4);
    await data.sendMessage("d 1", "Bonjour", 0);
    expect(api.fetchApi.mock.calls).toEqual([
      ["/api/gradebook/grades", { class: "6A", service: undefined, period: "Trimestre 1" }],
      ["/api/discussions/recipients", { kind: "4" }],
    ]);
    expect(api.postApi).toHaveBeenCalledWith("/api/discussions/d%201/send", { content: "Bonjour" });
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { AuthProvider, useAuth, type AuthState } from "./auth";
import { resetPlatformCacheForTests } from "./platform";
import type { Profile } from "./storage";
import { installFakeHost } from "./testing/fakeHost";
import { render, settle, type Rendered } from "./testing/render";
import { UnreadProvider, useUnread } from "./unread";

const profile = (id: string): Profile => ({
  id,
  name: "Profil " + id,
  pronoteUrl: `https://${id}.example/pronote/`,
  username: "user-" + id,
  pronoteToken: "token-" + id,
  deviceUUID: "device-" + id,
  userName: "Prof " + id,
  establishment: "",
});

/**
 * Two accounts that both reconnect; the discussion list answers with the unread messages of
 * the account whose session is current, after `delays[account]` milliseconds.
 */
function twoAccounts(unread: Record<string, number>, delays: Record<string, number> = {}) {
  let current: string | null = null;
  const host = installFakeHost({
    reconnect_profile: ({ pronoteUrl, username, deviceUUID, profileId }) => {
      current = profileId as string;
      return { pronoteUrl, user: { name: "Prof " + profileId, establishment: "" }, refreshInfo: null, username, deviceUUID };
    },
    session_select: ({ profileId }) => void (current = profileId as string),
    session_has: () => true,
    fetch_discussions_list: async () => {
      const asked = current as string;
      await new Promise((resolve) => setTimeout(resolve, delays[asked] ?? 0));
      return [{ numberOfMessagesUnread: unread[asked] }];
    },
  });
  host.file.kavel_profiles = JSON.stringify([profile("a"), profile("b")].map((p) => ({ ...p, pronoteToken: "" })));
  host.secrets = { a: "token-a", b: "token-b" };
  host.file.kavel_active_profile = "a";
  return host;
}

let auth: AuthState;
let badge: number;
let view: Rendered | undefined;

let unread: ReturnType<typeof useUnread>;

function Probe() {
  auth = useAuth();
  unread = useUnread();
  badge = unread.unreadCount;
  return null;
}

async function mount() {
  view = render(
    <AuthProvider>
      <UnreadProvider>
        <Probe />
      </UnreadProvider>
    </AuthProvider>,
  );
  await settle();
}

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  // The late answer lands outside act(): React's notice about it is expected here.
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

describe("unread badge per account", () => {
  it("follows a switch of account, and back", async () => {
    twoAccounts({ a: 2, b: 7 });
    await mount();
    await vi.waitFor(() => expect(badge).toBe(2));

    await act(() => auth.switchProfile("b"));
    await vi.waitFor(() => expect(badge).toBe(7));

    await act(() => auth.switchProfile("a"));
    await vi.waitFor(() => expect(badge).toBe(2));
  });

  it("never shows the previous account's count, even when its answer comes late", async () => {
    twoAccounts({ a: 5, b: 0 }, { a: 50 });
    await mount();
    expect(auth.activeProfileId).toBe("a");
    // The first account's read is still under way when the switch happens.
    await act(() => auth.switchProfile("b"));
    expect(badge).toBe(0);
    await new Promise((resolve) => setTimeout(resolve, 120));
    await settle();
    expect(auth.activeProfileId).toBe("b");
    expect(badge).toBe(0);
  });
});

describe("unread counter operations", () => {
  it("lowers the count, never below 0", async () => {
    twoAccounts({ a: 3, b: 0 });
    await mount();
    await vi.waitFor(() => expect(badge).toBe(3));
    act(() => unread.decrementUnread());
    expect(badge).toBe(2);
    act(() => unread.decrementUnread(10));
    expect(badge).toBe(0);
    act(() => unread.decrementUnread());
    expect(badge).toBe(0);
  });

  it("follows a list read elsewhere without reading itself", async () => {
    const host = twoAccounts({ a: 3, b: 0 });
    await mount();
    await vi.waitFor(() => expect(badge).toBe(3));
    const reads = host.calls.filter((c) => c.command === "fetch_discussions_list").length;
    act(() => unread.applyUnreadList({ folders: [], items: [{ numberOfMessagesUnread: 1 }, { numberOfMessagesUnread: 4 }] } as never));
    expect(badge).toBe(5);
    expect(host.calls.filter((c) => c.command === "fetch_discussions_list").length).toBe(reads);
  });

  it("reads again on focus while visible, not twice within a short time, never while hidden", async () => {
    const counts = { a: 2, b: 0 };
    const host = twoAccounts(counts);
    const reads = () => host.calls.filter((c) => c.command === "fetch_discussions_list").length;
    let now = Date.now();
    vi.spyOn(Date, "now").mockImplementation(() => now);
    await mount();
    await vi.waitFor(() => expect(badge).toBe(2));
    const first = reads();

    counts.a = 6;
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(reads()).toBe(first); // the last read is too recent

    now += 60_000;
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(reads()).toBe(first);

    visibility.mockReturnValue("visible");
    window.dispatchEvent(new Event("focus"));
    await vi.waitFor(() => expect(badge).toBe(6));
    expect(reads()).toBe(first + 1);
  });
});

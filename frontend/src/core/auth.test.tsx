import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { AuthProvider, useAuth, type AuthState } from "./auth";
import { resetPlatformCacheForTests } from "./platform";
import type { Profile } from "./storage";
import { installFakeHost, type FakeHost } from "./testing/fakeHost";
import { render, settle, type Rendered } from "./testing/render";

const profile = (id: string, extra: Partial<Profile> = {}): Profile => ({
  id,
  name: "Profil " + id,
  pronoteUrl: `https://${id}.example/pronote/`,
  username: "user-" + id,
  pronoteToken: "token-" + id,
  deviceUUID: "device-" + id,
  userName: "Prof " + id,
  establishment: "",
  ...extra,
});

/**
 * A host whose session manager keeps the tokens (profile id to token, never sent to the page),
 * accepts those in `valid` and remembers live sessions. `signedIn` is the token of the last
 * sign-in, which the core hands to the profile its session is adopted under.
 */
function hostWith(profiles: Profile[], activeId: string | null, valid: string[]) {
  const live = new Set<string>();
  const pending: { token: string | null } = { token: null };
  const host: FakeHost = installFakeHost({
    reconnect_profile: ({ pronoteUrl, username, deviceUUID, profileId }) => {
      const token = host.secrets[profileId as string];
      if (!token) throw { name: "NoTokenError", message: "NO_TOKEN" };
      if (!valid.includes(token)) throw { name: "SessionExpiredError", message: "expired" };
      live.add(profileId as string);
      host.secrets[profileId as string] = token + "-renewed";
      return {
        pronoteUrl,
        user: { name: "Connecté " + profileId, establishment: "" },
        refreshInfo: { hasToken: true, username, deviceUUID },
      };
    },
    session_select: ({ profileId }) => {
      if (!live.has(profileId as string)) throw { name: "Error", message: "Pas de session pour le profil " + profileId };
    },
    session_has: ({ profileId }) => live.has(profileId as string),
    session_remove: ({ profileId }) => void live.delete(profileId as string),
    session_adopt_default: ({ profileId }) => {
      live.add(profileId as string);
      const token = pending.token;
      pending.token = null;
      if (token) host.secrets[profileId as string] = token;
      return { hasToken: Boolean(token) };
    },
    logout: () => void live.clear(),
  });
  host.file.kavel_profiles = JSON.stringify(profiles.map((p) => ({ ...p, pronoteToken: "" })));
  for (const p of profiles) if (p.pronoteToken) host.secrets[p.id] = p.pronoteToken;
  if (activeId) host.file.kavel_active_profile = activeId;
  return { host, live, pending };
}

let state: AuthState;
let view: Rendered | undefined;

function Probe() {
  state = useAuth();
  return null;
}

async function mount() {
  view = render(
    <AuthProvider>
      <Probe />
    </AuthProvider>,
  );
  await settle();
}

const commands = (host: FakeHost, name: string) => host.calls.filter((c) => c.command === name).map((c) => c.args);

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

describe("start-up restoration", () => {
  it("reconnects every token and falls back when the preferred profile's token expired", async () => {
    const { host } = hostWith([profile("a"), profile("b"), profile("c", { pronoteToken: "" })], "a", ["token-b"]);
    await mount();

    expect(state.isLoading).toBe(false);
    expect(commands(host, "reconnect_profile").map((a) => a.profileId)).toEqual(["a", "b"]);
    expect(JSON.stringify(host.calls)).not.toContain("token-");
    expect(state.profileStatuses).toEqual({ a: "disconnected", b: "connected", c: "disconnected" });
    expect(state.activeProfileId).toBe("b");
    expect(state.isAuthenticated).toBe(true);
    expect(state.token).toBe("__native_session__");
    expect(state.user).toEqual({ name: "Connecté b", establishment: "" });
    expect(host.file.kavel_active_profile).toBe("b");
    expect(host.secrets.b).toBe("token-b-renewed");
    expect(JSON.stringify(host.file)).not.toContain("token-");
  });

  it("prefers the first profile when the saved id names a deleted one", async () => {
    hostWith([profile("a"), profile("b")], "gone", ["token-a", "token-b"]);
    await mount();
    expect(state.activeProfileId).toBe("a");
  });

  it("ends signed out, profiles listed, when nothing reconnects", async () => {
    hostWith([profile("a")], "a", []);
    await mount();
    expect(state).toMatchObject({ isLoading: false, isAuthenticated: false, token: null, activeProfileId: null });
    expect(state.profiles.map((p) => p.id)).toEqual(["a"]);
  });
});

describe("profile actions", () => {
  it("updates the profile of a URL signed in a second time", async () => {
    const { host, pending } = hostWith([], null, []);
    await mount();
    const outcome = (token: string) => {
      pending.token = token;
      return {
        pronoteUrl: "https://x.example/pronote/",
        user: { name: "Mme Martin", establishment: "" },
        refreshInfo: { hasToken: true, username: "mmartin", deviceUUID: "dev-1" },
      };
    };

    await act(() => state.setNativeSessionAction(outcome("T1"), "Lycée Hugo"));
    const firstId = state.activeProfileId;
    await act(() => state.setNativeSessionAction(outcome("T2"), "Autre nom"));

    expect(state.profiles).toHaveLength(1);
    expect(state.profiles[0]).toMatchObject({ id: firstId, name: "Lycée Hugo", hasToken: true, pronoteToken: "", username: "mmartin" });
    expect(commands(host, "session_adopt_default")).toEqual([{ profileId: firstId }, { profileId: firstId }]);
    expect(state.profileStatuses[firstId!]).toBe("connected");
    expect(host.secrets[firstId!]).toBe("T2");
  });

  it("moves to another live profile when the active one is removed, else signs out", async () => {
    hostWith([profile("a"), profile("b"), profile("c")], "a", ["token-a", "token-b"]);
    await mount();
    expect(state.activeProfileId).toBe("a");

    await act(() => state.removeProfile("a"));
    expect(state.activeProfileId).toBe("b");
    expect(state.isAuthenticated).toBe(true);

    await act(() => state.removeProfile("b"));
    expect(state).toMatchObject({ activeProfileId: null, token: null, user: null, isAuthenticated: false });
    expect(state.profiles.map((p) => p.id)).toEqual(["c"]);
  });

  it("reports a failed switch and keeps profiles and tokens on sign-out", async () => {
    const { host } = hostWith([profile("a"), profile("b")], "a", ["token-a"]);
    await mount();

    await act(() => expect(state.switchProfile("b")).rejects.toThrow("RECONNECTION_FAILED"));
    expect(state.profileStatuses.b).toBe("disconnected");

    await act(() => state.logoutAllAction());
    expect(state).toMatchObject({ isAuthenticated: false, token: null, activeProfileId: null });
    expect(state.profileStatuses).toEqual({ a: "disconnected", b: "disconnected" });
    expect(state.profiles).toHaveLength(2);
    expect(host.secrets).toMatchObject({ a: "token-a-renewed", b: "token-b" });
  });

  it("makes a new sign-in's session current while another account is live", async () => {
    const { host } = hostWith([profile("a")], "a", ["token-a"]);
    await mount();
    expect(state.activeProfileId).toBe("a");
    await act(() =>
      state.setNativeSessionAction({ pronoteUrl: "https://n.example/pronote/", user: { name: "Mme N", establishment: "" }, refreshInfo: null }),
    );
    const newId = state.activeProfileId;
    expect(newId).not.toBe("a");
    expect(commands(host, "session_select").at(-1)).toEqual({ profileId: newId });
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetPlatformCacheForTests } from "./platform";
import {
  addNativeProfile,
  clearAllNativeProfiles,
  loadActiveProfileId,
  loadNativeCredentials,
  loadNativeProfiles,
  loadSelection,
  loadSettings,
  removeNativeProfile,
  saveActiveProfileId,
  saveLegacySession,
  saveSelection,
  updateNativeProfile,
  type Profile,
} from "./storage";
import { installFakeHost, type FakeHost } from "./testing/fakeHost";
import { nativeReconnectProfile } from "./native";

const profile = (id: string, url: string, extra: Partial<Profile> = {}): Profile => ({
  id,
  name: "Profil " + id,
  pronoteUrl: url,
  username: "user-" + id,
  pronoteToken: "",
  deviceUUID: "device-" + id,
  userName: "Mme Prof " + id,
  establishment: "",
  ...extra,
});

const fileProfiles = (host: FakeHost) => JSON.parse(host.file.kavel_profiles as string) as Profile[];

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

describe("profile store on the desktop", () => {
  it("updates the profile of a Pronote URL already known (same id, name kept)", async () => {
    const host = installFakeHost();
    await addNativeProfile(profile("a", "https://x.example/pronote/"));
    await addNativeProfile(profile("b", "https://y.example/pronote/"));
    await addNativeProfile(
      profile("new-id", "https://x.example/pronote/", { name: "Autre nom", userName: "Mme Nouveau", pronoteToken: "T2" }),
    );

    const list = await loadNativeProfiles();
    expect(list.map((p) => [p.id, p.name, p.userName])).toEqual([
      ["a", "Profil a", "Mme Nouveau"],
      ["b", "Profil b", "Mme Prof b"],
    ]);
    // A token the page was handed by mistake is never written: the core keeps the real ones.
    expect(JSON.stringify(host.file)).not.toContain("T2");
    expect(host.secrets).toEqual({});
  });

  it("learns from the core which profiles have a token, and never sees one", async () => {
    const host = installFakeHost();
    await addNativeProfile(profile("a", "https://x.example/"));
    await addNativeProfile(profile("b", "https://y.example/"));
    host.secrets = { a: "SECRET-A" };
    const list = await loadNativeProfiles();
    expect(list.map((p) => [p.id, p.hasToken, p.pronoteToken])).toEqual([
      ["a", true, ""],
      ["b", false, ""],
    ]);
    expect(JSON.stringify(host.calls)).not.toContain("SECRET-A");
    await updateNativeProfile("a", { name: "Renommé" });
    expect(fileProfiles(host)[0]).not.toHaveProperty("hasToken");
  });

  it("shows the core's notice when the keyring cannot keep tokens", async () => {
    installFakeHost({ token_presence: () => ({ present: [], notice: "Le trousseau du système est inaccessible" }) });
    await addNativeProfile(profile("a", "https://x.example/"));
    const notices: string[] = [];
    const listener = (e: Event) => notices.push((e as CustomEvent<string>).detail);
    window.addEventListener("kavel-notice", listener);
    await loadNativeProfiles();
    window.removeEventListener("kavel-notice", listener);
    expect(notices[0]).toBe("Le trousseau du système est inaccessible");
  });

  it("shows the notice a failed reconnection carries, and still fails", async () => {
    installFakeHost({
      reconnect_profile: () => {
        throw { name: "NoTokenError", message: "NO_TOKEN", notice: "Le trousseau du système est inaccessible" };
      },
    });
    const notices: string[] = [];
    const listener = (e: Event) => notices.push((e as CustomEvent<string>).detail);
    window.addEventListener("kavel-notice", listener);
    await expect(nativeReconnectProfile("a", "https://x.example/", "u", "d")).rejects.toMatchObject({ name: "NoTokenError" });
    window.removeEventListener("kavel-notice", listener);
    expect(notices).toEqual(["Le trousseau du système est inaccessible"]);
  });

  it("migrates the single-account record into a one-profile list", async () => {
    const host = installFakeHost();
    host.file.kavel_profiles = JSON.stringify([profile("old", "https://z.example/")]);
    host.file.kavel_credentials = JSON.stringify({
      pronoteUrl: "https://x.example/pronote/",
      username: "jdoe",
      userName: "M. John Doe",
    });

    const list = await loadNativeProfiles();
    expect(list).toEqual([
      {
        id: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/),
        name: "M. John Doe",
        pronoteUrl: "https://x.example/pronote/",
        username: "jdoe",
        pronoteToken: "",
        hasToken: false,
        deviceUUID: "",
        userName: "M. John Doe",
        establishment: "",
      },
    ]);
    expect(host.file).not.toHaveProperty("kavel_credentials");
  });

  it("drops an unreadable single-account record and keeps the list", async () => {
    const host = installFakeHost();
    host.file.kavel_profiles = JSON.stringify([profile("a", "https://x.example/")]);
    host.file.kavel_credentials = "{not json";
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect((await loadNativeProfiles()).map((p) => p.id)).toEqual(["a"]);
    expect(host.file).not.toHaveProperty("kavel_credentials");
  });

  it("drops the clear-text ENT capture and PIN when the encrypted blob changes", async () => {
    const host = installFakeHost();
    await addNativeProfile(profile("a", "https://x.example/", { entFormSteps: [{ user: "x" }], pronotePin: "1234" }));
    await updateNativeProfile("a", { name: "Lycée" });
    expect(fileProfiles(host)[0]).toMatchObject({ pronotePin: "1234" });
    await updateNativeProfile("a", { automationBlob: "BLOB", autoFillENT: true });
    expect(fileProfiles(host)[0]).not.toHaveProperty("pronotePin");
    expect(fileProfiles(host)[0]).not.toHaveProperty("entFormSteps");
    await updateNativeProfile("a", { automationBlob: undefined });
    expect(fileProfiles(host)[0]).not.toHaveProperty("automationBlob");
  });

  it("takes the first profile when the saved active id names a deleted one", async () => {
    installFakeHost();
    await addNativeProfile(profile("a", "https://x.example/"));
    await addNativeProfile(profile("b", "https://y.example/"));
    await saveActiveProfileId("b");
    await removeNativeProfile("b");

    expect(await loadActiveProfileId()).toBe("b");
    expect(await loadNativeCredentials()).toMatchObject({ pronoteUrl: "https://x.example/", username: "user-a" });
  });

  it("keeps concurrent updates of different profiles", async () => {
    const host = installFakeHost();
    await addNativeProfile(profile("a", "https://x.example/"));
    await addNativeProfile(profile("b", "https://y.example/"));
    await Promise.all([updateNativeProfile("a", { userName: "A" }), updateNativeProfile("b", { userName: "B" })]);
    expect(fileProfiles(host).map((p) => p.userName)).toEqual(["A", "B"]);
  });

  it("forgets the tokens of removed and cleared profiles", async () => {
    const host = installFakeHost();
    await addNativeProfile(profile("a", "https://x.example/"));
    await addNativeProfile(profile("b", "https://y.example/"));
    host.secrets = { a: "TA", b: "TB" };
    await saveActiveProfileId("a");
    await removeNativeProfile("a");
    expect(host.secrets).toEqual({ b: "TB" });
    await clearAllNativeProfiles();
    expect(host.secrets).toEqual({});
    expect(host.file).toEqual({});
  });

  it("reads a failing store as empty and never raises", async () => {
    installFakeHost({
      store_get: () => {
        throw { name: "StoreError", message: "disk on fire" };
      },
    });
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await loadNativeProfiles()).toEqual([]);
    expect(errors).toHaveBeenCalledWith("[nativeStorage] GET kavel_credentials FAILED:", expect.anything());
  });
});

describe("profile store in a browser", () => {
  it("keeps the list, token included, in local storage", async () => {
    await addNativeProfile(profile("a", "https://x.example/", { pronoteToken: "T" }));
    expect(JSON.parse(localStorage.getItem("kavel_profiles")!)[0].pronoteToken).toBe("T");
    expect((await loadNativeProfiles())[0].id).toBe("a");
  });
});

describe("local storage records", () => {
  it("merges settings over the defaults", () => {
    expect(loadSettings()).toEqual({
      accessibilityProfile: 0,
      voice: "Amelie (Francais, femme) - Naturelle",
      startupMode: "text",
      audioDeviceId: null,
    });
    localStorage.setItem("quendel_settings", JSON.stringify({ accessibilityProfile: 2 }));
    expect(loadSettings()).toMatchObject({ accessibilityProfile: 2, startupMode: "text" });
    localStorage.setItem("quendel_settings", "{broken");
    expect(loadSettings().accessibilityProfile).toBe(0);
  });

  it("keeps screen selections per account", () => {
    saveSelection({ classId: "1" });
    expect(localStorage.getItem("quendel_selection_default")).toBe('{"classId":"1"}');
    saveLegacySession("tok", { name: "Mme X", establishment: "Lycée" });
    saveSelection({ period: "T1" });
    saveSelection({ classId: "2" });
    expect(loadSelection()).toEqual({ period: "T1", classId: "2" });
    expect(localStorage.getItem("quendel_selection_Mme X|Lycée")).not.toBeNull();
  });
});

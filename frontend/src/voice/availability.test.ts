import { afterEach, describe, expect, it, vi } from "vitest";
import { resetPlatformCacheForTests } from "../core/platform";
import { dictationAvailable, microphoneAvailable } from "./availability";

const desktopBridge = { invoke: async () => null, listen: async () => () => {} };
const recorderClass = class {};

function page({ bridge = false, mobile = false, recorder = true, media = true, devices = [] as string[] | Error } = {}) {
  resetPlatformCacheForTests();
  vi.stubGlobal("__KAVEL__", bridge ? desktopBridge : undefined);
  vi.stubGlobal("Capacitor", mobile ? { isNativePlatform: () => true } : undefined);
  vi.stubGlobal("MediaRecorder", recorder ? recorderClass : undefined);
  const enumerateDevices = async () => {
    if (devices instanceof Error) throw devices;
    return devices.map((kind) => ({ kind }));
  };
  vi.stubGlobal("navigator", { ...navigator, mediaDevices: media ? { getUserMedia: async () => ({}), enumerateDevices } : undefined });
}

afterEach(() => resetPlatformCacheForTests());

describe("dictation availability", () => {
  it.each([
    ["a browser with a recorder and a microphone", {}, ["audioinput"], true, true],
    ["the desktop (companion configured at build time)", { bridge: true }, ["videoinput", "audioinput"], true, true],
    ["a machine without microphone", {}, ["audiooutput"], true, false],
    ["a page that cannot list its devices", {}, new Error("NotAllowedError"), true, true],
    ["a page without media recorder", { recorder: false }, ["audioinput"], false, false],
    ["a page without media capture", { media: false }, [], false, false],
    ["the mobile shell, whose own recognition may serve", { mobile: true, recorder: false, media: false }, [], true, true],
  ])("%s", async (_case, options, devices, available, withMicrophone) => {
    page({ ...options, devices });
    expect(dictationAvailable()).toBe(available);
    await expect(microphoneAvailable()).resolves.toBe(withMicrophone);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { resetPlatformCacheForTests } from "../core/platform";
import { MOBILE_UNAVAILABLE_TEXT, openCASWebView } from "./casWebView";

afterEach(() => {
  vi.unstubAllGlobals();
  delete (window as { Capacitor?: unknown }).Capacitor;
  resetPlatformCacheForTests();
});

describe("openCASWebView outside the desktop host", () => {
  it.each([
    ["the mobile shell", () => void ((window as { Capacitor?: unknown }).Capacitor = { isNativePlatform: () => true }), MOBILE_UNAVAILABLE_TEXT],
    ["a browser", () => undefined, "WebView uniquement disponible sur les plateformes natives"],
  ])("in %s fails with a French sentence the login screen shows as it is", async (_where, setUp, text) => {
    setUp();
    resetPlatformCacheForTests();
    await expect(openCASWebView("https://ent.example/pronote/")).rejects.toThrow(text);
  });
});

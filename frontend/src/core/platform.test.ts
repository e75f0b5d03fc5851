import { afterEach, describe, expect, it, vi } from "vitest";
import { detectPlatform, isMobileShell, isNativeShell, resetPlatformCacheForTests } from "./platform";

const desktopBridge = { invoke: vi.fn(), listen: vi.fn() };

afterEach(() => {
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

describe("detectPlatform", () => {
  it.each([
    { globals: {}, kind: "web", native: false, mobile: false },
    { globals: { __KAVEL__: desktopBridge }, kind: "desktop", native: true, mobile: false },
    { globals: { Capacitor: { isNativePlatform: () => true } }, kind: "mobile", native: true, mobile: true },
    // The mobile shell's bridge is checked first.
    { globals: { Capacitor: { isNativePlatform: () => true }, __KAVEL__: desktopBridge }, kind: "mobile", native: true, mobile: true },
    // Its web build reports no native platform.
    { globals: { Capacitor: { isNativePlatform: () => false } }, kind: "web", native: false, mobile: false },
    { globals: { Capacitor: {} }, kind: "web", native: false, mobile: false },
  ])("$kind with $globals", ({ globals, kind, native, mobile }) => {
    for (const [name, value] of Object.entries(globals)) vi.stubGlobal(name, value);
    expect(detectPlatform()).toBe(kind);
    expect(isNativeShell()).toBe(native);
    expect(isMobileShell()).toBe(mobile);
  });

  it("is decided once per page", () => {
    expect(detectPlatform()).toBe("web");
    vi.stubGlobal("__KAVEL__", desktopBridge);
    expect(detectPlatform()).toBe("web");
  });
});

import { hasDesktopBridge } from "./bridge";

export type PlatformKind = "mobile" | "desktop" | "web";

declare global {
  interface Window {
    Capacitor?: { isNativePlatform?: () => boolean };
  }
}

let cached: PlatformKind | undefined;

function mobileShellReportsNative(): boolean {
  try {
    return typeof window !== "undefined" && window.Capacitor?.isNativePlatform?.() === true;
  } catch {
    return false;
  }
}

/** The setting the page runs in; decided once per page load. */
export function detectPlatform(): PlatformKind {
  if (cached === undefined) {
    if (mobileShellReportsNative()) cached = "mobile";
    else if (hasDesktopBridge()) cached = "desktop";
    else cached = "web";
  }
  return cached;
}

/** Desktop host or mobile shell: Pronote is spoken to from this device. */
export function isNativeShell(): boolean {
  return detectPlatform() !== "web";
}

export function isMobileShell(): boolean {
  return detectPlatform() === "mobile";
}

/** Forgets the decision; only for tests, which change the page's globals between cases. */
export function resetPlatformCacheForTests(): void {
  cached = undefined;
}

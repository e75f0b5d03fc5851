/**
 * Which engine speaks: the mobile shell's plug-in there, the host's speech service on the
 * desktop when it answers, else the page's speech synthesis; null when none exists (then every
 * end callback runs at once).
 */
import { detectPlatform } from "../../../core/platform";
import { createDesktopEngine } from "./desktopEngine";
import type { SpeechEngine } from "./engine";
import { createMobileEngine } from "./mobileEngine";
import { createWebSpeechEngine } from "./webSpeechEngine";

export async function chooseSpeechEngine(): Promise<SpeechEngine | null> {
  const platform = detectPlatform();
  if (platform === "mobile") {
    const mobile = createMobileEngine();
    if (mobile) return mobile;
  }
  if (platform === "desktop") {
    try {
      const desktop = await createDesktopEngine();
      if (desktop) return desktop;
    } catch (error) {
      console.warn("[Speech] desktop speech service unavailable:", error);
    }
  }
  return createWebSpeechEngine();
}

/**
 * Whether dictation can work in this page, so that a screen offers typing instead when it
 * cannot: it needs a microphone recorder (or the mobile shell's own recognition) and, on the
 * native shells, a configured companion service to send the audio to.
 */
import { companionBaseUrl } from "../core/api";
import { isMobileShell, isNativeShell } from "../core/platform";
import { pageMediaAccess } from "./recorder";

export function dictationAvailable(): boolean {
  if (isMobileShell()) return true;
  if (!pageMediaAccess()) return false;
  return !isNativeShell() || companionBaseUrl() !== "";
}

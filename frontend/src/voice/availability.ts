/**
 * Whether dictation can work in this page, so that a screen offers typing instead when it
 * cannot: it needs a microphone recorder (or the mobile shell's own recognition) and, on the
 * native shells, a configured companion service to send the audio to.
 */
import { companionBaseUrl } from "../core/api";
import { isMobileShell, isNativeShell } from "../core/platform";
import { pageMediaAccess } from "./recorder";

/** The page can record and has somewhere to send the recording. */
export function dictationAvailable(): boolean {
  if (isMobileShell()) return true;
  if (!pageMediaAccess()) return false;
  return !isNativeShell() || companionBaseUrl() !== "";
}

/**
 * As `dictationAvailable`, and the machine has a microphone. Asks nothing of the teacher: the
 * device list is read without opening any device. When the list cannot be read, the answer is
 * yes and opening the microphone will tell.
 */
export async function microphoneAvailable(): Promise<boolean> {
  if (!dictationAvailable()) return false;
  if (isMobileShell()) return true;
  try {
    const devices = await navigator.mediaDevices.enumerateDevices();
    return devices.some((device) => device.kind === "audioinput");
  } catch {
    return true;
  }
}

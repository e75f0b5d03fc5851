/**
 * The desktop engine: the host's speech service through native commands. Until the host offers
 * them this answers null and the page's own speech synthesis speaks.
 */
import type { SpeechEngine } from "./engine";

/** The host's engine, or null when this page has no host speech service. */
export async function createDesktopEngine(): Promise<SpeechEngine | null> {
  return null;
}

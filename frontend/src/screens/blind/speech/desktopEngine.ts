/**
 * The desktop engine: French speech through the host's speech service (core/hostSpeech.ts),
 * since the web view's own synthesis has English voices only. Null without a host, or when the
 * service lists no French voice; a service that cannot be reached rejects with
 * "SpeechUnavailableError" (the caller then uses the page's speech synthesis).
 */
import { hasDesktopBridge } from "../../../core/bridge";
import { HostSpeech, type HostVoice } from "../../../core/hostSpeech";
import type { SpeechEngine, SpeechVoice } from "./engine";

/** The service's voices are synthesised on this machine; the name finds the voice again. */
export const toSpeechVoice = (voice: HostVoice): SpeechVoice => ({
  id: voice.name,
  name: voice.name,
  lang: voice.language,
  localService: true,
});

/** The host's engine, or null when this page has no host speech service. */
export async function createDesktopEngine(): Promise<SpeechEngine | null> {
  if (!hasDesktopBridge()) return null;
  const connected = await HostSpeech.connect();
  if (!connected) return null;
  const { speech } = connected;
  // Voices of France first (stable otherwise), so that a voice named in the setting is found
  // in the teacher's own French before the Belgian or Swiss one.
  const voices = connected.voices
    .map(toSpeechVoice)
    .sort((a, b) => Number(b.lang === "fr-FR") - Number(a.lang === "fr-FR"));
  return {
    kind: "desktop",
    speak: (text, options) =>
      speech.speak(text, { rate: options.rate, voice: options.voice?.id, onStart: options.onStart }),
    stop: () => speech.stop(),
    listVoices: async () => voices,
  };
}

/**
 * Which French voice speaks. The first word of the `voice` setting names a voice ("Amelie ..."
 * picks the first voice whose name contains "amelie", case aside); otherwise the best score:
 * a local voice 10, a name saying it is a high-quality voice 5, the language exactly "fr-FR" 3,
 * ties keeping the earlier voice. No French voice: the engine's default (null).
 */
import type { SpeechVoice } from "./engine";

const QUALITY_WORDS = ["online", "natural", "neural", "premium", "enhanced", "google"];

const isFrench = (voice: SpeechVoice) => voice.lang.toLowerCase().startsWith("fr");

export function voiceScore(voice: SpeechVoice): number {
  const name = voice.name.toLowerCase();
  return (
    (voice.localService ? 10 : 0) +
    (QUALITY_WORDS.some((word) => name.includes(word)) ? 5 : 0) +
    (voice.lang === "fr-FR" ? 3 : 0)
  );
}

export function chooseVoice(voices: SpeechVoice[], setting: string): SpeechVoice | null {
  const french = voices.filter(isFrench);
  if (french.length === 0) return null;
  const wanted = setting.trim().split(/\s+/)[0]?.toLowerCase() ?? "";
  if (wanted) {
    const named = french.find((voice) => voice.name.toLowerCase().includes(wanted));
    if (named) return named;
  }
  let best = french[0];
  for (const voice of french.slice(1)) if (voiceScore(voice) > voiceScore(best)) best = voice;
  return best;
}

/** The choice, made again only when the setting or the number of voices changes. */
export function createVoiceChooser(): (voices: SpeechVoice[], setting: string) => SpeechVoice | null {
  let key: string | null = null;
  let chosen: SpeechVoice | null = null;
  return (voices, setting) => {
    const next = setting + "\u0000" + voices.length;
    if (next !== key) {
      key = next;
      chosen = chooseVoice(voices, setting);
    }
    return chosen;
  };
}

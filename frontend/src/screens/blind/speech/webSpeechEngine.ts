/**
 * The page's own speech synthesis (the browser build, and the desktop's fallback when the host
 * has no speech service).
 */
import type { SpeakOptions, SpeechEngine, SpeechVoice } from "./engine";

/** How long to wait for a voice list that the page fills in late. */
const VOICES_WAIT_MS = 1500;

const isFrench = (lang: string) => lang.toLowerCase().startsWith("fr");

const toVoice = (voice: SpeechSynthesisVoice): SpeechVoice => ({
  id: voice.voiceURI || voice.name,
  name: voice.name,
  lang: voice.lang,
  localService: voice.localService,
});

/** The engine, or null when the page has no speech synthesis. */
export function createWebSpeechEngine(
  synth: SpeechSynthesis | undefined = typeof window === "undefined" ? undefined : window.speechSynthesis,
): SpeechEngine | null {
  if (!synth || typeof SpeechSynthesisUtterance === "undefined") return null;
  // Every utterance still running: stopping settles them all, as some engines never report a cancel.
  const pending = new Set<() => void>();

  const allVoices = (): Promise<SpeechSynthesisVoice[]> => {
    const now = synth.getVoices();
    if (now.length > 0) return Promise.resolve(now);
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        synth.removeEventListener("voiceschanged", done);
        resolve(synth.getVoices());
      };
      const timer = setTimeout(done, VOICES_WAIT_MS);
      synth.addEventListener("voiceschanged", done);
    });
  };

  return {
    kind: "web",
    speak(text: string, options: SpeakOptions): Promise<void> {
      return new Promise<void>((resolve, reject) => {
        const utterance = new SpeechSynthesisUtterance(text);
        utterance.lang = options.lang;
        utterance.rate = options.rate;
        if (options.voice) {
          const id = options.voice.id;
          const match = synth.getVoices().find((v) => (v.voiceURI || v.name) === id);
          if (match) utterance.voice = match;
        }
        let settled = false;
        const settle = (failure?: Error) => {
          if (settled) return;
          settled = true;
          pending.delete(finish);
          if (failure) reject(failure);
          else resolve();
        };
        const finish = () => settle();
        pending.add(finish);
        utterance.onstart = () => options.onStart?.();
        utterance.onend = finish;
        utterance.onerror = (event) => {
          // A cancel or an interruption is a stop, not a failure.
          if (event.error === "canceled" || event.error === "interrupted") settle();
          else {
            const failure = new Error("Speech synthesis failed: " + event.error);
            failure.name = "SpeechError";
            settle(failure);
          }
        };
        synth.speak(utterance);
      });
    },
    stop(): void {
      synth.cancel();
      for (const finish of [...pending]) finish();
    },
    async listVoices(): Promise<SpeechVoice[]> {
      return (await allVoices()).filter((v) => isFrench(v.lang)).map(toVoice);
    },
  };
}

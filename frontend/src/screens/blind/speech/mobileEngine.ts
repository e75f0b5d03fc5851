/**
 * The mobile shell's text-to-speech plug-in. Its speak promise settles when speaking ends; it
 * tells nothing when speaking starts, so the start is reported at once.
 */
import type { SpeakOptions, SpeechEngine, SpeechVoice } from "./engine";

interface TextToSpeechPlugin {
  speak(options: { text: string; lang: string; rate: number; voice?: number }): Promise<void>;
  stop(): Promise<void>;
  getSupportedVoices(): Promise<{ voices: { name: string; lang: string; localService?: boolean; voiceURI?: string }[] }>;
}

function plugin(): TextToSpeechPlugin | undefined {
  const plugins = (window.Capacitor as { Plugins?: { TextToSpeech?: TextToSpeechPlugin } } | undefined)?.Plugins;
  return plugins?.TextToSpeech;
}

/** The engine, or null outside the mobile shell or without its plug-in. */
export function createMobileEngine(): SpeechEngine | null {
  const tts = plugin();
  if (!tts) return null;
  // The plug-in knows voices by their position in its own full list.
  let indexById = new Map<string, number>();
  return {
    kind: "mobile",
    speak(text: string, options: SpeakOptions): Promise<void> {
      options.onStart?.();
      const voice = options.voice ? indexById.get(options.voice.id) : undefined;
      return tts.speak({ text, lang: options.lang, rate: options.rate, voice });
    },
    stop(): void {
      void tts.stop().catch(() => {});
    },
    async listVoices(): Promise<SpeechVoice[]> {
      const { voices } = await tts.getSupportedVoices();
      indexById = new Map();
      const french: SpeechVoice[] = [];
      voices.forEach((v, index) => {
        const id = v.voiceURI || v.name;
        indexById.set(id, index);
        if (v.lang.toLowerCase().startsWith("fr")) french.push({ id, name: v.name, lang: v.lang, localService: v.localService ?? true });
      });
      return french;
    },
  };
}

/**
 * The mode's speech: one text at a time on whichever engine speaks, at rate 1.05 in "fr-FR"
 * with the voice of the `voice` setting. Each request stops the previous one and only the latest
 * request's end callback runs; stopping cancels everything, end callbacks included. Failures end
 * the utterance silently (its end callback still runs). Spelling says a text one character at a
 * time, 300 ms apart, until anything else is said or speech is stopped.
 *
 * Every text is also handed to `onUtterance` (the page mirrors it in a live region), so what the
 * mode says can be read and checked even where no engine speaks.
 */
import { SPEECH_LANG, SPEECH_RATE, type SpeechEngine } from "./engine";
import { createVoiceChooser } from "./voices";

/** Pause between two spelled characters. */
export const SPELL_GAP_MS = 300;

const SPOKEN_SIGNS: Record<string, string> = {
  " ": "espace",
  "-": "tiret",
  ".": "point",
  ",": "virgule",
  "/": "slash",
  ":": "deux points",
  "'": "apostrophe",
};

/** What is said for each character of a spelled text. */
export function spelledCharacters(text: string): string[] {
  return [...text.trim()].map((c) => SPOKEN_SIGNS[c] ?? c);
}

export interface SpeakerOptions {
  /** Resolved once, at the first request. */
  engine: () => Promise<SpeechEngine | null>;
  /** The current `voice` setting. */
  voiceSetting: () => string;
  onUtterance?: (text: string) => void;
  /** Tests pass a fake clock. */
  wait?: (ms: number) => Promise<void>;
}

export interface Speaker {
  speak(text: string, onEnd?: () => void, onStart?: () => void): void;
  stop(): void;
  spell(text: string): Promise<void>;
  /** The same as speak, resolved when the text has been said (or cut short). */
  say(text: string): Promise<void>;
}

export function createSpeaker(options: SpeakerOptions): Speaker {
  const wait = options.wait ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  const chooseVoice = createVoiceChooser();
  let enginePromise: Promise<SpeechEngine | null> | null = null;
  let engineNow: SpeechEngine | null = null;
  // Raised by every request and every stop: a callback runs only while its request is the latest.
  let generation = 0;

  const engine = () => {
    enginePromise ??= options.engine().then(
      (found) => (engineNow = found),
      (error: unknown) => {
        console.warn("[Speech] no engine:", error);
        return null;
      },
    );
    return enginePromise;
  };

  async function run(text: string, mine: number, onEnd?: () => void, onStart?: () => void): Promise<void> {
    const latest = () => mine === generation;
    const found = await engine();
    if (!latest()) return;
    if (!found) {
      onEnd?.();
      return;
    }
    let voices: Awaited<ReturnType<SpeechEngine["listVoices"]>> = [];
    try {
      voices = await found.listVoices();
    } catch (error) {
      console.warn("[Speech] voices unavailable:", error);
    }
    if (!latest()) return;
    const voice = chooseVoice(voices, options.voiceSetting());
    try {
      await found.speak(text, {
        rate: SPEECH_RATE,
        lang: SPEECH_LANG,
        voice,
        onStart: () => {
          if (latest()) onStart?.();
        },
      });
    } catch (error) {
      console.warn("[Speech] speaking failed:", error instanceof Error ? error.name : error);
    }
    if (latest()) onEnd?.();
  }

  function request(text: string, onEnd?: () => void, onStart?: () => void): Promise<void> {
    const mine = ++generation;
    engineNow?.stop();
    options.onUtterance?.(text);
    return run(text, mine, onEnd, onStart);
  }

  function say(text: string): Promise<void> {
    return new Promise<void>((resolve) => {
      const mine = generation + 1;
      void request(text, resolve).then(() => {
        // Cut short by a later request or a stop: settle anyway.
        if (mine !== generation) resolve();
      });
    });
  }

  return {
    speak(text, onEnd, onStart) {
      void request(text, onEnd, onStart);
    },
    say,
    stop() {
      generation++;
      engineNow?.stop();
    },
    async spell(text) {
      const characters = spelledCharacters(text);
      for (let i = 0; i < characters.length; i++) {
        const mine = generation + 1;
        await say(characters[i]);
        if (mine !== generation) return;
        if (i < characters.length - 1) {
          await wait(SPELL_GAP_MS);
          if (mine !== generation) return;
        }
      }
    },
  };
}

/**
 * The speech engine behind the non-sighted mode: something that speaks one French text at a
 * time. The mode's speaker (speaker.ts) adds the rules every engine shares: a new request stops
 * the previous one, only the latest request's end callback runs, the voice choice, spelling.
 *
 * Engines: the page's own speech synthesis (webSpeechEngine.ts, the browser build and the
 * fallback) and the desktop host's speech service reached through native commands
 * (desktopEngine.ts). `chooseSpeechEngine` (selectEngine.ts) picks one at first use.
 */

/** A voice an engine can speak with. Engines list French voices only. */
export interface SpeechVoice {
  /** What the engine needs to find the voice again (the name when nothing better exists). */
  id: string;
  /** Human-readable name, matched against the `voice` setting ("Amelie (Francais, femme)"). */
  name: string;
  /** BCP 47 language, "fr-FR", "fr-CA", "fr"... */
  lang: string;
  /** Synthesised on this machine (not a network voice). */
  localService: boolean;
}

export interface SpeakOptions {
  /** 1 is the engine's normal rate; the mode speaks at 1.05. */
  rate: number;
  /** null: the engine's default (French where it has one). */
  voice: SpeechVoice | null;
  /** Always "fr-FR" here. */
  lang: string;
  /** Called once when the engine actually starts speaking. */
  onStart?: () => void;
}

export interface SpeechEngine {
  /** Short name for the diagnostic lines ("web", "desktop"). */
  readonly kind: string;
  /**
   * Speaks the text. Resolves when speaking has ended, or at once when `stop` cut it short;
   * rejects (an Error with a name) when the engine failed to speak it.
   */
  speak(text: string, options: SpeakOptions): Promise<void>;
  /** Stops whatever this engine is speaking; pending `speak` promises resolve. */
  stop(): void;
  /** The installed voices whose language starts with "fr", in the engine's order. */
  listVoices(): Promise<SpeechVoice[]>;
}

/** The mode's speech rate and language. */
export const SPEECH_RATE = 1.05;
export const SPEECH_LANG = "fr-FR";

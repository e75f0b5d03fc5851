/**
 * French speech through the desktop host's speech service (Speech Dispatcher with espeak-ng):
 * the web view itself only has English voices. Commands "speech_voices", "speech_speak" and
 * "speech_stop"; progress arrives as the events "speech-start" {id} and "speech-end"
 * {id, interrupted}, tagged with the id the page gave.
 *
 * The host answers `SpeechUnavailableError` when the service cannot be reached: callers then
 * speak with the page's own speech synthesis.
 */
import { invoke, listen } from "./bridge";

export const SPEECH_UNAVAILABLE = "SpeechUnavailableError";

/** A voice of the host's service, as it names it ("French (France)", "French (France)+Anika"). */
export interface HostVoice {
  name: string;
  /** BCP 47 ("fr-FR", "fr-BE"). */
  language: string;
  /** "none" for a language's own voice, else the variant's name. */
  variant: string;
}

export interface HostSpeakOptions {
  /** Web speech rate multiplier: 1 normal. */
  rate?: number;
  /** One of `voices()`' names; absent: the service's French voice. */
  voice?: string;
  /** Called once when the service starts saying the text. */
  onStart?: () => void;
}

interface StartPayload {
  id: string;
}
interface EndPayload {
  id: string;
  interrupted: boolean;
}

interface Pending {
  resolve: () => void;
  onStart?: () => void;
  timer: ReturnType<typeof setTimeout>;
}

/**
 * Longest wait for a text's end before it counts as ended (the service may die mid-sentence
 * and never say so): far beyond the time French speech takes at any usable rate.
 */
export const endWaitMs = (text: string) => 10_000 + 200 * text.length;

export class HostSpeech {
  private readonly pending = new Map<string, Pending>();
  /** Commands reach the host in the order they were made: a stop never overtakes a speak. */
  private queue: Promise<unknown> = Promise.resolve();

  private constructor() {}

  /**
   * Subscribes to the host's speech events and checks that the service answers with French
   * voices; null when it has none. Rejects with the host's error (`SPEECH_UNAVAILABLE`) when the
   * service cannot be reached.
   */
  static async connect(): Promise<{ speech: HostSpeech; voices: HostVoice[] } | null> {
    const speech = new HostSpeech();
    const unlisten = await Promise.all([
      listen<StartPayload>("speech-start", (p) => speech.started(p)),
      listen<EndPayload>("speech-end", (p) => speech.ended(p)),
    ]);
    try {
      const voices = await speech.voices();
      if (voices.length > 0) return { speech, voices };
    } catch (error) {
      unlisten.forEach((stop) => stop());
      throw error;
    }
    unlisten.forEach((stop) => stop());
    return null;
  }

  /** The service's French voices, in its order. */
  voices(): Promise<HostVoice[]> {
    return this.enqueue(() => invoke<HostVoice[]>("speech_voices", {}));
  }

  /**
   * Says the text, replacing whatever was being said. Resolves when it has been said or cut
   * short (stopped, replaced); rejects with the host's error when it could not be said.
   */
  speak(text: string, options: HostSpeakOptions = {}): Promise<void> {
    const id = crypto.randomUUID();
    const ended = new Promise<void>((resolve) => {
      const timer = setTimeout(() => this.finish(id), endWaitMs(text));
      this.pending.set(id, { resolve, onStart: options.onStart, timer });
    });
    const args: Record<string, unknown> = { id, text, rate: options.rate ?? 1 };
    if (options.voice) args.voice = options.voice;
    const sent = this.enqueue(() => invoke("speech_speak", args));
    return sent.then(
      () => ended,
      (error: unknown) => {
        this.finish(id);
        throw error;
      },
    );
  }

  /** Stops what is being said; every pending `speak` resolves now. */
  stop(): void {
    for (const id of [...this.pending.keys()]) this.finish(id);
    this.enqueue(() => invoke("speech_stop", {})).catch((error) => console.warn("[Speech] stop failed:", error));
  }

  private enqueue<T>(command: () => Promise<T>): Promise<T> {
    const next = this.queue.then(command, command);
    this.queue = next.catch(() => undefined);
    return next;
  }

  private started({ id }: StartPayload) {
    const entry = this.pending.get(id);
    if (!entry?.onStart) return;
    const onStart = entry.onStart;
    entry.onStart = undefined;
    onStart();
  }

  private ended({ id }: EndPayload) {
    this.finish(id);
  }

  private finish(id: string) {
    const entry = this.pending.get(id);
    if (!entry) return;
    this.pending.delete(id);
    clearTimeout(entry.timer);
    entry.resolve();
  }
}

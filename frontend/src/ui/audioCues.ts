/**
 * The short tones that confirm a move in the non-sighted mode and frame listening in voice
 * dictation. A two-note cue plays a sine note for the first half of its duration and a second
 * sine note for the second half, through a gain of 0.3; "error" is one low triangle note.
 * One audio context for the whole page, created on first use (again when it was closed) and
 * resumed when suspended. A cue never blocks and never throws.
 */

export type AudioCue = "next" | "prev" | "enter" | "back" | "listenStart" | "listenStop" | "error";

export interface CueNote {
  type: OscillatorType;
  frequency: number;
  /** Seconds from the cue's start. */
  start: number;
  end: number;
  gain: number;
}

const TWO_NOTE_GAIN = 0.3;

/** First note, second note (Hz) and duration (ms) of each two-note cue. */
export const TWO_NOTE_CUES: Record<Exclude<AudioCue, "error">, [number, number, number]> = {
  next: [587.33, 880, 50],
  prev: [880, 587.33, 50],
  enter: [783.99, 987.77, 90],
  back: [659.25, 440, 70],
  listenStart: [523.25, 659.25, 80],
  listenStop: [659.25, 523.25, 80],
};

/** The notes of a cue, timed from its start. */
export function cueNotes(cue: AudioCue): CueNote[] {
  if (cue === "error") return [{ type: "triangle", frequency: 200, start: 0, end: 0.1, gain: 0.2 }];
  const [first, second, ms] = TWO_NOTE_CUES[cue];
  const half = ms / 2000;
  return [
    { type: "sine", frequency: first, start: 0, end: half, gain: TWO_NOTE_GAIN },
    { type: "sine", frequency: second, start: half, end: 2 * half, gain: TWO_NOTE_GAIN },
  ];
}

/** The part of the Web Audio interface the cues use (a fake one in tests). */
export interface CueAudioContext {
  readonly state: string;
  readonly currentTime: number;
  readonly destination: AudioNode;
  resume(): Promise<void>;
  createOscillator(): OscillatorNode;
  createGain(): GainNode;
}

type ContextFactory = () => CueAudioContext | null;

const defaultFactory: ContextFactory = () => {
  const Ctor =
    typeof window === "undefined"
      ? undefined
      : (window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext);
  return Ctor ? (new Ctor() as unknown as CueAudioContext) : null;
};

let factory: ContextFactory = defaultFactory;
let shared: CueAudioContext | null = null;

/** The page's audio context, made on first use or when the previous one was closed. */
function audioContext(): CueAudioContext | null {
  if (!shared || shared.state === "closed") shared = factory();
  if (shared && shared.state === "suspended") void shared.resume().catch(() => {});
  return shared;
}

/** Plays a cue now. Silent when the page has no audio. */
export function playCue(cue: AudioCue): void {
  try {
    const ctx = audioContext();
    if (!ctx) return;
    const t0 = ctx.currentTime;
    for (const note of cueNotes(cue)) {
      const oscillator = ctx.createOscillator();
      const gain = ctx.createGain();
      oscillator.type = note.type;
      oscillator.frequency.setValueAtTime(note.frequency, t0 + note.start);
      gain.gain.setValueAtTime(note.gain, t0 + note.start);
      oscillator.connect(gain);
      gain.connect(ctx.destination);
      oscillator.start(t0 + note.start);
      oscillator.stop(t0 + note.end);
    }
  } catch (error) {
    // A cue is a courtesy: speech still says what happened.
    console.warn("[AudioCue] " + cue + " failed:", error);
  }
}

/** Tests only: the context maker (null restores the page's own). */
export function setCueAudioContextFactoryForTests(make: ContextFactory | null): void {
  factory = make ?? defaultFactory;
  shared = null;
}

/**
 * Short audio cues played through one shared audio context: the listening tones of dictation,
 * and the player the non-sighted mode uses for its own cues. A cue is a few consecutive notes,
 * each lasting an equal share of the cue, through one gain. Cues never block nor throw: a page
 * without Web Audio simply stays silent.
 */

export interface CueNote {
  frequency: number;
  type: OscillatorType;
}

export interface AudioCue {
  notes: readonly CueNote[];
  durationMs: number;
  gain: number;
}

/** A sine note for the first half of the cue, another for the second half, at gain 0.3. */
export function twoNoteCue(firstHz: number, secondHz: number, durationMs: number): AudioCue {
  return {
    notes: [
      { frequency: firstHz, type: "sine" },
      { frequency: secondHz, type: "sine" },
    ],
    durationMs,
    gain: 0.3,
  };
}

/** Rising: the microphone is open. */
export const LISTENING_START_CUE: AudioCue = twoNoteCue(523.25, 659.25, 80);
/** Falling: the microphone is closed. */
export const LISTENING_STOP_CUE: AudioCue = twoNoteCue(659.25, 523.25, 80);

export interface ScheduledNote extends CueNote {
  /** Offsets from the start of the cue. */
  startMs: number;
  endMs: number;
}

/** When each note of a cue starts and ends. */
export function cueSchedule(cue: AudioCue): ScheduledNote[] {
  const share = cue.durationMs / cue.notes.length;
  return cue.notes.map((note, index) => ({ ...note, startMs: index * share, endMs: (index + 1) * share }));
}

type AudioContextClass = new () => AudioContext;

let shared: AudioContext | null = null;

function audioContextClass(): AudioContextClass | undefined {
  if (typeof window === "undefined") return undefined;
  const scope = window as unknown as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass };
  return scope.AudioContext ?? scope.webkitAudioContext;
}

/** The one context of the page: made on first use or after the previous one was closed. */
export function cueAudioContext(): AudioContext | null {
  const Context = audioContextClass();
  if (!Context) return null;
  if (!shared || shared.state === "closed") shared = new Context();
  if (shared.state === "suspended") shared.resume().catch(() => {});
  return shared;
}

export function playCue(cue: AudioCue): void {
  try {
    const context = cueAudioContext();
    if (!context) return;
    const gain = context.createGain();
    gain.gain.value = cue.gain;
    gain.connect(context.destination);
    const origin = context.currentTime;
    for (const note of cueSchedule(cue)) {
      const oscillator = context.createOscillator();
      oscillator.type = note.type;
      oscillator.frequency.value = note.frequency;
      oscillator.connect(gain);
      oscillator.start(origin + note.startMs / 1000);
      oscillator.stop(origin + note.endMs / 1000);
    }
  } catch (error) {
    // A cue is a courtesy: never let it stop what the teacher asked for.
    console.warn("[AudioCue] cue not played:", error);
  }
}

export const playListeningStartCue = (): void => playCue(LISTENING_START_CUE);
export const playListeningStopCue = (): void => playCue(LISTENING_STOP_CUE);

/** Forgets the shared context; only for tests, which swap the page's audio class between cases. */
export function resetCueContextForTests(): void {
  shared = null;
}

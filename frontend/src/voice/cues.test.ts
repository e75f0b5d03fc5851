import { afterEach, describe, expect, it } from "vitest";
import { setCueAudioContextFactoryForTests, type CueAudioContext } from "../ui/audioCues";
import { playListeningStartCue, playListeningStopCue } from "./cues";

/** Records the notes asked of Web Audio, which jsdom does not have. */
function recordingContext() {
  const notes: { type: string; frequency: number; start: number; stop: number }[] = [];
  const context = {
    state: "running",
    currentTime: 10,
    destination: {} as AudioNode,
    resume: async () => {},
    createGain: () => ({ gain: { setValueAtTime: () => {} }, connect: () => {} }),
    createOscillator() {
      const note = { type: "", frequency: 0, start: NaN, stop: NaN };
      notes.push(note);
      return {
        set type(t: string) {
          note.type = t;
        },
        frequency: { setValueAtTime: (hz: number) => (note.frequency = hz) },
        connect: () => {},
        start: (at: number) => (note.start = at),
        stop: (at: number) => (note.stop = at),
      };
    },
  };
  setCueAudioContextFactoryForTests(() => context as unknown as CueAudioContext);
  return notes;
}

afterEach(() => setCueAudioContextFactoryForTests(null));

describe("listening tones", () => {
  it.each([
    ["start: rising", playListeningStartCue, 523.25, 659.25],
    ["stop: falling", playListeningStopCue, 659.25, 523.25],
  ])("%s, two sine notes of 40 ms, 80 ms in all", (_name, play, first, second) => {
    const notes = recordingContext();
    play();
    expect(notes).toEqual([
      { type: "sine", frequency: first, start: 10, stop: expect.closeTo(10.04, 9) },
      { type: "sine", frequency: second, start: expect.closeTo(10.04, 9), stop: expect.closeTo(10.08, 9) },
    ]);
  });
});

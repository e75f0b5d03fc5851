import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  LISTENING_START_CUE,
  LISTENING_STOP_CUE,
  cueAudioContext,
  cueSchedule,
  playCue,
  playListeningStartCue,
  playListeningStopCue,
  resetCueContextForTests,
} from "./cues";

/** Records what a cue asks of Web Audio; the browser API cannot run under jsdom. */
class FakeAudioContext {
  static made: FakeAudioContext[] = [];
  state: AudioContextState = "running";
  currentTime = 2.5;
  destination = { kind: "destination" };
  gains: { value: number; target: unknown }[] = [];
  oscillators: { type: string; frequency: number; start: number; stop: number; target: unknown }[] = [];
  resume = vi.fn(async () => {
    this.state = "running";
  });

  constructor() {
    FakeAudioContext.made.push(this);
  }

  createGain() {
    const record = { value: 0, target: null as unknown };
    this.gains.push(record);
    return {
      gain: {
        set value(v: number) {
          record.value = v;
        },
      },
      connect: (target: unknown) => {
        record.target = target;
      },
    };
  }

  createOscillator() {
    const record = { type: "", frequency: 0, start: NaN, stop: NaN, target: null as unknown };
    this.oscillators.push(record);
    return {
      set type(t: string) {
        record.type = t;
      },
      frequency: {
        set value(v: number) {
          record.frequency = v;
        },
      },
      connect: (target: unknown) => {
        record.target = target;
      },
      start: (at: number) => {
        record.start = at;
      },
      stop: (at: number) => {
        record.stop = at;
      },
    };
  }
}

beforeEach(() => {
  FakeAudioContext.made = [];
  resetCueContextForTests();
  vi.stubGlobal("AudioContext", FakeAudioContext);
});

afterEach(() => resetCueContextForTests());

describe("listening tones", () => {
  it.each([
    ["start (rising)", LISTENING_START_CUE, 523.25, 659.25],
    ["stop (falling)", LISTENING_STOP_CUE, 659.25, 523.25],
  ])("%s: two sine notes of 40 ms each, 80 ms in all", (_name, cue, first, second) => {
    expect(cue.gain).toBe(0.3);
    expect(cueSchedule(cue)).toEqual([
      { frequency: first, type: "sine", startMs: 0, endMs: 40 },
      { frequency: second, type: "sine", startMs: 40, endMs: 80 },
    ]);
  });

  it("schedules the notes one after the other from the context's clock, through one gain of 0.3", () => {
    playListeningStartCue();
    const context = FakeAudioContext.made[0];
    expect(context.gains).toHaveLength(1);
    expect(context.gains[0]).toMatchObject({ value: 0.3, target: context.destination });
    expect(context.oscillators.map(({ type, frequency, start, stop }) => ({ type, frequency, start, stop }))).toEqual([
      { type: "sine", frequency: 523.25, start: 2.5, stop: expect.closeTo(2.54, 9) },
      { type: "sine", frequency: 659.25, start: expect.closeTo(2.54, 9), stop: expect.closeTo(2.58, 9) },
    ]);
    expect(context.oscillators.every((o) => o.target !== null)).toBe(true);
  });

  it("shares one context, resumes it when suspended and makes a new one once it is closed", () => {
    playListeningStartCue();
    const first = FakeAudioContext.made[0];
    first.state = "suspended";
    playListeningStopCue();
    expect(FakeAudioContext.made).toHaveLength(1);
    expect(first.resume).toHaveBeenCalledOnce();
    first.state = "closed";
    expect(cueAudioContext()).not.toBe(first);
    expect(FakeAudioContext.made).toHaveLength(2);
  });

  it("stays silent, without throwing, when the page has no Web Audio or it fails", () => {
    vi.stubGlobal("AudioContext", undefined);
    expect(() => playListeningStartCue()).not.toThrow();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.stubGlobal(
      "AudioContext",
      class {
        state = "running";
        createGain(): never {
          throw new Error("no audio device");
        }
      },
    );
    resetCueContextForTests();
    expect(() => playCue(LISTENING_STOP_CUE)).not.toThrow();
    expect(warn).toHaveBeenCalled();
  });
});

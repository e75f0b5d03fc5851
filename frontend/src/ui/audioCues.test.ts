import { afterEach, describe, expect, it } from "vitest";
import { cueNotes, playCue, setCueAudioContextFactoryForTests, type CueAudioContext } from "./audioCues";

describe("cue timings", () => {
  it.each([
    ["next", 587.33, 880, 0.05],
    ["prev", 880, 587.33, 0.05],
    ["enter", 783.99, 987.77, 0.09],
    ["back", 659.25, 440, 0.07],
    ["listenStart", 523.25, 659.25, 0.08],
    ["listenStop", 659.25, 523.25, 0.08],
  ] as const)("%s: %f Hz then %f Hz over %f s at gain 0.3", (cue, first, second, seconds) => {
    const notes = cueNotes(cue);
    expect(notes).toHaveLength(2);
    expect(notes[0]).toMatchObject({ type: "sine", frequency: first, start: 0, gain: 0.3 });
    expect(notes[1]).toMatchObject({ type: "sine", frequency: second, gain: 0.3 });
    expect(notes[0].end).toBeCloseTo(seconds / 2);
    expect(notes[1].start).toBeCloseTo(seconds / 2);
    expect(notes[1].end).toBeCloseTo(seconds);
  });

  it("error: one triangle note of 200 Hz, 100 ms, gain 0.2", () => {
    expect(cueNotes("error")).toEqual([{ type: "triangle", frequency: 200, start: 0, end: 0.1, gain: 0.2 }]);
  });
});

/** Records what the cue schedules. */
function fakeContext(state = "running") {
  const log: string[] = [];
  const param = (name: string) => ({ setValueAtTime: (v: number, t: number) => log.push(`${name}=${v}@${t.toFixed(3)}`) });
  const ctx = {
    state,
    currentTime: 10,
    destination: {},
    resume: async () => {
      log.push("resume");
      ctx.state = "running";
    },
    createOscillator: () => ({
      type: "",
      frequency: param("f"),
      connect: () => {},
      start: (t: number) => log.push(`start@${t.toFixed(3)}`),
      stop: (t: number) => log.push(`stop@${t.toFixed(3)}`),
    }),
    createGain: () => ({ gain: param("g"), connect: () => {} }),
  };
  return { ctx: ctx as unknown as CueAudioContext & { state: string }, log };
}

describe("playCue", () => {
  afterEach(() => setCueAudioContextFactoryForTests(null));

  it("schedules both halves from the context's clock, on one shared context resumed when suspended", () => {
    const { ctx, log } = fakeContext("suspended");
    let made = 0;
    setCueAudioContextFactoryForTests(() => {
      made++;
      return ctx;
    });
    playCue("enter");
    expect(log).toEqual(["resume", "f=783.99@10.000", "g=0.3@10.000", "start@10.000", "stop@10.045", "f=987.77@10.045", "g=0.3@10.045", "start@10.045", "stop@10.090"]);
    playCue("next");
    expect(made).toBe(1);
  });

  it("makes a new context when the previous one was closed, and never throws", () => {
    const first = fakeContext();
    const second = fakeContext();
    const contexts = [first.ctx, second.ctx];
    setCueAudioContextFactoryForTests(() => contexts.shift() ?? null);
    playCue("back");
    (first.ctx as { state: string }).state = "closed";
    playCue("back");
    expect(second.log.length).toBeGreaterThan(0);
    setCueAudioContextFactoryForTests(() => {
      throw new Error("no audio");
    });
    expect(() => playCue("error")).not.toThrow();
  });
});

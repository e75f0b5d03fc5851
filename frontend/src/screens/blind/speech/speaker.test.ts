import { describe, expect, it, vi } from "vitest";
import type { SpeakOptions, SpeechEngine, SpeechVoice } from "./engine";
import { createSpeaker, spelledCharacters } from "./speaker";

/** An engine whose utterances end when the test says so. */
function fakeEngine(voices: SpeechVoice[] = []) {
  const spoken: { text: string; options: SpeakOptions; end: () => void; fail: () => void }[] = [];
  const engine: SpeechEngine = {
    kind: "fake",
    speak: (text, options) =>
      new Promise<void>((resolve, reject) => {
        options.onStart?.();
        spoken.push({ text, options, end: resolve, fail: () => reject(new Error("boom")) });
      }),
    stop: vi.fn(() => {
      for (const s of spoken) s.end();
    }),
    listVoices: async () => voices,
  };
  return { engine, spoken };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("speaker", () => {
  it("speaks at rate 1.05 in fr-FR with the chosen voice, and mirrors the text", async () => {
    const { engine, spoken } = fakeEngine([{ id: "t", name: "Thomas", lang: "fr-FR", localService: true }]);
    const mirrored: string[] = [];
    const speaker = createSpeaker({ engine: async () => engine, voiceSetting: () => "Amelie", onUtterance: (t) => mirrored.push(t) });
    const onEnd = vi.fn();
    const onStart = vi.fn();
    speaker.speak("Notes.", onEnd, onStart);
    await flush();
    expect(spoken[0].text).toBe("Notes.");
    expect(spoken[0].options).toMatchObject({ rate: 1.05, lang: "fr-FR", voice: { name: "Thomas" } });
    expect(onStart).toHaveBeenCalledOnce();
    spoken[0].end();
    await flush();
    expect(onEnd).toHaveBeenCalledOnce();
    expect(mirrored).toEqual(["Notes."]);
  });

  it("runs only the latest request's end callback; a stop runs none", async () => {
    const { engine, spoken } = fakeEngine();
    const speaker = createSpeaker({ engine: async () => engine, voiceSetting: () => "" });
    const first = vi.fn();
    const second = vi.fn();
    speaker.speak("un", first);
    await flush();
    speaker.speak("deux", second);
    await flush();
    expect(engine.stop).toHaveBeenCalled();
    spoken[1].end();
    await flush();
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledOnce();
    const third = vi.fn();
    speaker.speak("trois", third);
    await flush();
    speaker.stop();
    await flush();
    expect(third).not.toHaveBeenCalled();
  });

  it("ends a failed utterance silently, and at once without an engine", async () => {
    const { engine, spoken } = fakeEngine();
    const speaker = createSpeaker({ engine: async () => engine, voiceSetting: () => "" });
    const onEnd = vi.fn();
    speaker.speak("x", onEnd);
    await flush();
    spoken[0].fail();
    await flush();
    expect(onEnd).toHaveBeenCalledOnce();
    const silent = createSpeaker({ engine: async () => null, voiceSetting: () => "" });
    const atOnce = vi.fn();
    silent.speak("y", atOnce);
    await flush();
    expect(atOnce).toHaveBeenCalledOnce();
  });

  it("spells one character at a time, 300 ms apart, and stops when something else is said", async () => {
    const { engine, spoken } = fakeEngine();
    const waits: number[] = [];
    const speaker = createSpeaker({ engine: async () => engine, voiceSetting: () => "", wait: async (ms) => void waits.push(ms) });
    const spelling = speaker.spell(" 4e-B ");
    for (let i = 0; i < 4; i++) {
      await flush();
      spoken[i].end();
    }
    await spelling;
    expect(spoken.map((s) => s.text)).toEqual(["4", "e", "tiret", "B"]);
    expect(waits).toEqual([300, 300, 300]);

    const again = speaker.spell("abc");
    await flush();
    speaker.speak("Menu principal.");
    await again;
    await flush();
    expect(spoken.slice(4).map((s) => s.text)).toEqual(["a", "Menu principal."]);
  });

  it("names the signs", () => {
    expect(spelledCharacters("M. Dupont-Roy, 3/4: l'")).toEqual([
      "M", "point", "espace", "D", "u", "p", "o", "n", "t", "tiret", "R", "o", "y", "virgule", "espace", "3", "slash", "4", "deux points", "espace", "l", "apostrophe",
    ]);
  });
});

import { describe, expect, it } from "vitest";
import type { SpeechVoice } from "./engine";
import { chooseVoice, createVoiceChooser, voiceScore } from "./voices";

const v = (name: string, lang = "fr-FR", localService = false): SpeechVoice => ({ id: name, name, lang, localService });

describe("voice scores", () => {
  it.each([
    [v("Thomas", "fr-FR", true), 13],
    [v("Thomas", "fr-CA", true), 10],
    [v("Google français", "fr-FR", false), 8],
    [v("Microsoft Denise Online (Natural)", "fr-FR", true), 18],
    [v("Audrey (Premium)", "fr-BE", false), 5],
    [v("espeak", "fr", false), 0],
  ])("%o scores %i", (voice, score) => {
    expect(voiceScore(voice)).toBe(score);
  });
});

describe("voice choice", () => {
  const voices = [v("Thomas", "fr-FR", true), v("Amélie", "fr-CA", false), v("Amelie (Natural)", "fr-CA"), v("Daniel", "en-GB", true)];

  it("takes the first voice whose name contains the setting's first word, case aside", () => {
    expect(chooseVoice(voices, "Amelie (Francais, femme) - Naturelle")?.name).toBe("Amelie (Natural)");
    expect(chooseVoice(voices, "thomas")?.name).toBe("Thomas");
  });

  it("otherwise takes the best score, the earlier voice on a tie", () => {
    expect(chooseVoice(voices, "Juliette")?.name).toBe("Thomas");
    expect(chooseVoice([v("A", "fr-CA", true), v("B", "fr-CA", true)], "")?.name).toBe("A");
  });

  it("ignores voices that are not French, and answers null without any", () => {
    expect(chooseVoice(voices, "Daniel")?.name).toBe("Thomas");
    expect(chooseVoice([v("Daniel", "en-GB", true)], "Daniel")).toBeNull();
  });

  it("is kept per setting and number of voices", () => {
    const choose = createVoiceChooser();
    expect(choose(voices, "Juliette")?.name).toBe("Thomas");
    // Same setting and count: the cached choice, even with other voices.
    expect(choose([v("Z", "fr-FR"), v("Y"), v("X"), v("W")], "Juliette")?.name).toBe("Thomas");
    expect(choose([v("Z", "fr-FR")], "Juliette")?.name).toBe("Z");
  });
});

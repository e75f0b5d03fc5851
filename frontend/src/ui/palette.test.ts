import { describe, expect, it } from "vitest";
import vectors from "./__fixtures__/palette.json";
import { hueIndex, HUES, lessonPalette, lessonPaletteKey, nameHash, NEUTRAL_STYLE } from "./palette";

interface Case {
  name: string;
  hash: number;
  index: number;
  hue: string;
  accent: string;
}

describe("name colour palette", () => {
  it("has the twelve hues in order", () => {
    expect(HUES.map((h) => ({ hue: h.hue, accent: h.accent }))).toEqual(
      vectors.hues.map((h) => ({ hue: h.hue, accent: h.accent })),
    );
  });

  it.each((vectors.cases as Case[]).map((c) => [c.name, c] as const))("%j", (name, expected) => {
    expect(nameHash(name)).toBe(expected.hash);
    expect(hueIndex(name)).toBe(expected.index);
    expect(HUES[hueIndex(name)]).toMatchObject({ hue: expected.hue, accent: expected.accent });
  });

  it("keys a lesson by subject then groups, neutral without a subject", () => {
    const lesson = (subject: string | undefined, groupNames: string[]) => ({
      subject: subject === undefined ? undefined : { id: "s", name: subject, inGroups: false },
      groupNames,
    });
    expect(lessonPaletteKey(lesson("Mathématiques", ["4B", "4C"]))).toBe("Mathématiques 4B 4C");
    expect(lessonPaletteKey(lesson("Mathématiques", []))).toBe("Mathématiques");
    expect(lessonPalette(lesson(undefined, ["4B"]))).toBe(NEUTRAL_STYLE);
    expect(lessonPalette(lesson("", []))).toBe(NEUTRAL_STYLE);
  });
});

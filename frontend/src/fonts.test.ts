// Every weight the style sheet asks of the body font has a bundled face, for both subsets:
// a missing face makes the web view fall back to the nearest lighter one (the weight is lost).
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

const read = (name: string) => readFileSync(new URL(name, import.meta.url), "utf8");
const fonts = read("./fonts.css");
const styles = read("./styles.css");

/** The weights of the utility classes (Tailwind's defaults), then as the desktop redefines them. */
function weightsInUse(): Set<number> {
  const weights = new Set([400, 500, 600, 700, 800]);
  for (const m of styles.matchAll(/--font-weight-[a-z]+:\s*(\d+)/g)) weights.add(Number(m[1]));
  return weights;
}

/** Face files of "Nunito" by weight. */
function nunitoFaces(): Map<number, string[]> {
  const faces = new Map<number, string[]>();
  for (const block of fonts.split("@font-face").slice(1)) {
    if (!block.includes('font-family: "Nunito"')) continue;
    const weight = Number(/font-weight:\s*(\d+)/.exec(block)![1]);
    const file = /url\("([^"]+)"\)/.exec(block)![1];
    faces.set(weight, [...(faces.get(weight) ?? []), file]);
  }
  return faces;
}

describe("bundled Nunito faces", () => {
  it("cover every weight in use, Latin and Latin Extended, from the package's own files", () => {
    const faces = nunitoFaces();
    for (const weight of weightsInUse()) {
      const files = faces.get(weight) ?? [];
      expect(files, `weight ${weight}`).toEqual(
        expect.arrayContaining([
          `@fontsource/nunito/files/nunito-latin-${weight}-normal.woff2`,
          `@fontsource/nunito/files/nunito-latin-ext-${weight}-normal.woff2`,
        ]),
      );
    }
  });
});

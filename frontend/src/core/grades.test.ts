import { describe, expect, it } from "vitest";
import { gradeNumber, gradeTone, scaleNumber } from "./grades";

describe("numeric reading of a grade", () => {
  it.each([
    ["12,5", 12.5],
    [" 14 ", 14],
    ["8.5", 8.5],
    ["12,5.1", 12.5],
    ["15abc", 15],
    ["", null],
    ["-", null],
    ["|1", null],
    ["|5", null],
    [" ABS ", null],
    ["Non noté", null],
    ["n.rdu", null],
    ["absent du cours", null],
  ])("%j reads as %j", (value, n) => expect(gradeNumber(value)).toBe(n));
});

describe("scale number", () => {
  it.each([
    ["20,00", 20],
    ["12,5", 12],
    ["10", 10],
    ["7.5", 7.5],
    ["sur vingt", 20],
    ["0", 20],
    ["", 20],
  ])("%j is out of %j", (scale, n) => expect(scaleNumber(scale)).toBe(n));
});

describe("tone of a grade against its column", () => {
  it.each([
    // grades 8, 12 and 16 on 20: average 12
    [16, 12, 8, 16, "good"],
    [12, 12, 8, 16, "middle"],
    [8, 12, 8, 16, "low"],
    // every grade 12: no spread, position 0.5
    [12, 12, 12, 12, "middle"],
    [16, 12, 12, 12, "good"],
    [null, 12, 8, 16, "neutral"],
    [12, null, 8, 16, "neutral"],
    // no lowest and highest: a sixth of the distance to the average
    [14, 12, null, null, "good"],
  ] as const)("%j with average %j, lowest %j, highest %j is %s", (v, a, lo, hi, tone) =>
    expect(gradeTone(v, a, lo, hi)).toBe(tone),
  );
});

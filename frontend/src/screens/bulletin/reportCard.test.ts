import { describe, expect, it } from "vitest";
import { appreciations, averageText, coefficientLine, studentTone, subjectName } from "./reportCard";

describe("report card subjects", () => {
  it.each([
    [12.5, "12,5"],
    [13.75, "13,8"],
    [null, "-"],
    [undefined, "-"],
    [NaN, "-"],
    ["Abs", "Abs"],
  ])("shows the average %j as %j", (v, text) => expect(averageText(v)).toBe(text));

  it.each([
    [{ coef: 1 }, null],
    [{ coef: 3 }, "Coef. 3"],
    [{ coefficient: 2 }, "Coef. 2"],
    [{ coef: 0 }, "Coef. 0"],
    [{}, null],
    [{ coef: null }, null],
  ])("writes the coefficient of %j as %j", (s, line) => expect(coefficientLine(s)).toBe(line));

  it("names the subject from its record, else the row", () => {
    expect(subjectName({ subject: { name: "LATIN" }, name: "x" })).toBe("LATIN");
    expect(subjectName({ name: "Option" })).toBe("Option");
  });

  it.each([
    [{ student: 17, classOverall: 11.2, min: 6, max: 17.5 }, "good"],
    [{ student: 12, classOverall: 11.2, min: 6, max: 17.5 }, "middle"],
    [{ student: 6.5, classOverall: 11.2, min: 6, max: 17.5 }, "low"],
    [{ student: null, classOverall: 11.2, min: 6, max: 17.5 }, "neutral"],
    [{ student: 10.5, class: 10 }, "middle"],
    [{ student: 12 }, "neutral"],
  ])("colours the averages %j as %s", (averages, tone) => expect(studentTone({ averages })).toBe(tone));

  it("keeps only appreciations with text", () => expect(appreciations({ assessments: ["Bien.", " ", ""] })).toEqual(["Bien."]));
});

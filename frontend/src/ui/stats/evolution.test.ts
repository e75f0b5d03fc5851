import { describe, expect, it } from "vitest";
import { evolutionPoints, isTermName, pointX } from "./evolution";

const assessment = (name: string, date: string, scale: string, own: string, others: string[]) => ({
  name,
  date,
  scale,
  grades: [{ studentId: "E1", value: own }, ...others.map((value, i) => ({ studentId: `O${i}`, value }))],
});

describe("evolution points", () => {
  it("brings grades and class averages to 20, rounded to two decimals, in date order", () => {
    const points = evolutionPoints(
      [
        assessment("Équations", "02/12/2026", "20", "12,5", ["10", "|1"]),
        assessment("Calcul mental", "20/09/2026", "15", "7", ["8", "9"]),
        assessment("Sans date", "", "20", "10", []),
      ],
      "E1",
    );
    expect(points).toEqual([
      { id: "Sans date-", date: "", value: 10, label: "Sans date", rawGrade: "10/20", classAvg: 10 },
      { id: "Calcul mental-20/09/2026", date: "20/09/2026", value: 9.33, label: "Calcul mental", rawGrade: "7/15", classAvg: 10.67 },
      { id: "Équations-02/12/2026", date: "02/12/2026", value: 12.5, label: "Équations", rawGrade: "12,5/20", classAvg: 11.25 },
    ]);
  });

  it("leaves out assessments without a numeric grade of the student", () => {
    const points = evolutionPoints(
      [assessment("A", "01/10/2026", "20", "|1", ["12"]), { name: "B", date: "02/10/2026", scale: "20", grades: [] }],
      "E1",
    );
    expect(points).toEqual([]);
  });

  it("sorts 9/10 before 10/9 of the next year as calendar days", () => {
    const points = evolutionPoints(
      [assessment("late", "10/9/2027", "20", "1", []), assessment("early", "9/10/2026", "20", "2", [])],
      "E1",
    );
    expect(points.map((p) => p.label)).toEqual(["early", "late"]);
  });

  it("spreads points over the width, a single one in the middle", () => {
    expect(pointX(0, 1)).toBe(0.5);
    expect([0, 1, 2].map((i) => pointX(i, 3))).toEqual([0, 0.5, 1]);
  });

  it.each([
    ["Trimestre 1", true],
    ["semestre2", true],
    ["Année complète", false],
    ["Trimestre", false],
  ])("%j is a term chip: %j", (name, yes) => expect(isTermName(name)).toBe(yes));
});

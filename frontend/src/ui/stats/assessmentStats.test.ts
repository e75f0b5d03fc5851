import { describe, expect, it } from "vitest";
import { assessmentStats, averageTone, barHeight, binOf, specialCounts } from "./assessmentStats";

const grades = (...values: string[]) => values.map((value, i) => ({ studentId: `E${i}`, studentName: `Élève ${i}`, value }));

describe("assessment statistics", () => {
  it("gives mean, median of an even count, population deviation and extremes", () => {
    const s = assessmentStats(grades("10", "12", "14", "16"), "20")!;
    expect(s.avg).toBe(13);
    expect(s.med).toBe(13);
    expect(s.sd.toFixed(2)).toBe("2.24");
    expect([s.min, s.max, s.count]).toEqual([10, 16, 4]);
    expect(averageTone(s.avg, s.scale)).toBe("good");
  });

  it("takes the middle value of an odd count, whatever the order", () => {
    expect(assessmentStats(grades("15", "3", "9,5"), "20")!.med).toBe(9.5);
  });

  it("puts values in bins at their edges on a scale of 20", () => {
    expect([3.99, 4, 7.99, 8, 9.99, 10, 11.99, 12, 15.99, 16, 20, 30, -1].map(binOf)).toEqual([
      0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 0,
    ]);
    const s = assessmentStats(grades("5", "15"), "10")!;
    expect(s.dist.map((b) => b.length)).toEqual([0, 0, 0, 1, 0, 1]);
    expect(assessmentStats(grades("8"), "20")!.dist[2]).toHaveLength(1);
  });

  it("reads the scale's leading number and falls back to 20", () => {
    expect(assessmentStats(grades("10"), "20,00")!.scale).toBe(20);
    expect(assessmentStats(grades("6"), "12,5")!.dist[3]).toHaveLength(1); // 6 on 12 is 10 on 20
  });

  it("has no statistics without a numeric grade", () => {
    expect(assessmentStats(grades("|1", "|1"), "20")).toBeNull();
    expect(assessmentStats([], "20")).toBeNull();
  });

  it("counts each special grade once, in the one code mapping", () => {
    expect(specialCounts(grades("|1", "Abs", "Absent", "|5", "N.Rdu", "|3", "Non noté", "12", "", "-"))).toEqual({
      absent: 3,
      notReturned: 2,
      notGraded: 2,
      graded: 1,
    });
  });

  it.each([
    [12, 20, "good"],
    [11.9, 20, "middle"],
    [8, 20, "middle"],
    [7.9, 20, "low"],
  ] as const)("average %j on %j is %s", (avg, scale, tone) => expect(averageTone(avg, scale)).toBe(tone));

  it.each([
    [0, 5, 2],
    [1, 30, 4],
    [5, 10, 36],
    [10, 10, 72],
  ])("bar of %j out of a largest %j is %j px", (count, largest, px) => expect(barHeight(count, largest)).toBe(px));
});

import { describe, expect, it } from "vitest";
import type { AssessmentRecord } from "../../core/records";
import { initialFields } from "./AssessmentEditor";
import { withGrade } from "./useGradeWrites";

describe("assessment editor", () => {
  it("starts a new assessment today (UTC), published tomorrow, on 20 with coefficient 1", () => {
    expect(initialFields(null, new Date("2026-12-31T23:30:00Z"))).toEqual({
      date: "2026-12-31",
      publicationDate: "2027-01-01",
      name: "",
      scale: "20",
      coefficient: "1",
      isBonus: false,
      isLocked: false,
      rameneSur20: false,
      avecRemarques: false,
    });
  });

  it("reorders an assessment's d/m/yyyy dates and leaves unreadable ones empty", () => {
    const a = { id: "D1", date: "5/9/2026", publicationDate: "demain", name: "Fractions", scale: "10", coefficient: "2" } as AssessmentRecord;
    expect(initialFields(a)).toMatchObject({ date: "2026-09-05", publicationDate: "", name: "Fractions", scale: "10", coefficient: "2", isLocked: false });
  });
});

describe("a grade put into the page before the server answers", () => {
  const page = {
    assignments: [
      { id: "D1", grades: [{ studentId: "E1", studentName: "A", value: "12", notInClass: false }] },
      { id: "D2", grades: [] },
    ],
  } as never;
  const student = { id: "E1", name: "A", position: 1, className: "" };
  it("replaces the student's grade, or adds it", () => {
    expect(withGrade(page, "D1", student, "|1").assignments[0].grades).toEqual([{ studentId: "E1", studentName: "A", value: "|1", notInClass: false }]);
    expect(withGrade(page, "D2", student, "8").assignments[1].grades).toEqual([{ studentId: "E1", studentName: "A", value: "8", notInClass: false }]);
  });
});

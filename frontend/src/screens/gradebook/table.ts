/**
 * What the gradebook table shows, computed once per grade page: the students in name order,
 * each assessment's column statistics (for the footer and the colouring) and each student's
 * grade per assessment.
 */
import { byFrenchName, gradeNumber, mean } from "../../core/grades";
import type { AssessmentRecord, GradePage, GradePageStudent, GradeRecord } from "../../core/records";

export interface Column {
  assessment: AssessmentRecord;
  avg: number | null;
  lo: number | null;
  hi: number | null;
  /** Grade of each student, by student id. */
  byStudent: Map<string, GradeRecord>;
}

export interface GradeTable {
  students: GradePageStudent[];
  columns: Column[];
}

export function gradeTable(page: GradePage): GradeTable {
  const students = [...(page.students ?? [])].sort((a, b) => byFrenchName(a.name ?? "", b.name ?? ""));
  const columns = (page.assignments ?? []).map((assessment) => {
    const grades = assessment.grades ?? [];
    const numbers = grades.map((g) => gradeNumber(g.value)).filter((n): n is number => n !== null);
    return {
      assessment,
      avg: mean(numbers),
      lo: numbers.length ? Math.min(...numbers) : null,
      hi: numbers.length ? Math.max(...numbers) : null,
      byStudent: new Map(grades.map((g) => [g.studentId, g])),
    };
  });
  return { students, columns };
}

/** Footer text of a column: one decimal with a decimal point (by design, the one place that keeps the point; every other average is written by `oneDecimalComma`), "-" without numeric grade. */
export const footerAverage = (avg: number | null) => (avg === null ? "-" : avg.toFixed(1));

/** Header line of an assessment: "/" + scale + " (x" + coefficient + ")". */
export const scaleLine = (a: AssessmentRecord) => "/" + a.scale + " (x" + a.coefficient + ")";

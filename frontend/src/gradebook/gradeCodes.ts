/**
 * Special grade codes. Pronote stores a non-numeric grade as "|" followed by a code; Kavel uses
 * the server's own meaning everywhere (entry, display, statistics), the same mapping as the
 * native core: "|1" absent, "|2" exempted, "|3" not graded, "|5" not returned.
 */
export type SpecialGrade = "absent" | "exempted" | "notGraded" | "notReturned";

export const GRADE_CODE: Record<SpecialGrade, string> = {
  absent: "|1",
  exempted: "|2",
  notGraded: "|3",
  notReturned: "|5",
};

/** Badge text and accessible label of each special grade shown in the gradebook. */
export const SPECIAL_GRADE_LABEL: Record<SpecialGrade, { short: string; long: string }> = {
  absent: { short: "Abs", long: "Absent" },
  exempted: { short: "Disp", long: "Dispensé" },
  notGraded: { short: "N.Not", long: "Non noté" },
  notReturned: { short: "N.Rdu", long: "Non rendu" },
};

const NAMES: [SpecialGrade, string[]][] = [
  ["absent", ["abs", "absent"]],
  ["notGraded", ["n.not", "non noté"]],
  ["notReturned", ["n.rdu", "non rendu"]],
];

/** The special grade a stored or displayed value stands for, if any. */
export function specialGrade(value: string): SpecialGrade | null {
  const v = value.trim();
  for (const [kind, code] of Object.entries(GRADE_CODE) as [SpecialGrade, string][]) if (v === code) return kind;
  const lower = v.toLowerCase();
  for (const [kind, names] of NAMES) if (names.includes(lower)) return kind;
  return null;
}

/** What a grade typed by the teacher is sent as. */
export function encodeGradeEntry(typed: string): string {
  const t = typed.trim();
  switch (t.toLowerCase()) {
    case "abs":
    case "absent":
      return GRADE_CODE.absent;
    case "disp":
    case "dispensé":
      return GRADE_CODE.exempted;
    case "nn":
    case "n.not":
    case "non noté":
      return GRADE_CODE.notGraded;
    case "nr":
    case "n.rdu":
    case "non rendu":
      return GRADE_CODE.notReturned;
    default:
      return t.replace(".", ",");
  }
}

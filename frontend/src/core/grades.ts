/**
 * Grade values, shared by the gradebook, the report cards and the statistics dialogs.
 *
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

/** Words that name a special grade, as Pronote's pages write them (no numeric value). */
const NON_NUMERIC_NAMES = ["abs", "absent", "n.rdu", "non rendu", "n.not", "non noté"];
const LEADING_NUMBER = /^\s*[+-]?(\d+(\.\d*)?|\.\d+)/;

/**
 * Numeric reading of a grade value: the leading decimal number with its first comma read as
 * a point; null for empty, "-", any "|" code, the special names and text without a number.
 */
export function gradeNumber(value: string | null | undefined): number | null {
  const v = (value ?? "").trim();
  if (v === "" || v === "-" || v.startsWith("|") || NON_NUMERIC_NAMES.includes(v.toLowerCase())) return null;
  const m = LEADING_NUMBER.exec(v.replace(",", "."));
  return m ? Number(m[0]) : null;
}

/**
 * The "out of" number of a scale text: the decimal number at its start, written with a point
 * (so "20,00" is 20 and "12,5" is 12); 20 when there is none or it is 0.
 */
export function scaleNumber(scale: string | null | undefined): number {
  const m = LEADING_NUMBER.exec(scale ?? "");
  const n = m ? Number(m[0]) : NaN;
  return Number.isFinite(n) && n !== 0 ? n : 20;
}

/** Mean of numbers, null for none. */
export function mean(values: number[]): number | null {
  return values.length ? values.reduce((a, b) => a + b, 0) / values.length : null;
}

export type GradeTone = "good" | "middle" | "low" | "neutral";

/**
 * How a value stands against a set of values (their average, lowest and highest): from the
 * lowest up to the average counts 0 to 0.5, from the average up to the highest 0.5 to 1; when
 * the three do not spread, 0.5 plus a sixth of the distance to the average. At least 2/3 is
 * good, at least 1/3 middle, below that low. Without the value or the average: neutral.
 */
export function gradeTone(v: number | null, avg: number | null, lo: number | null, hi: number | null): GradeTone {
  if (v === null || avg === null || !Number.isFinite(v) || !Number.isFinite(avg)) return "neutral";
  let position: number;
  if (lo !== null && hi !== null && hi > lo && avg > lo && hi > avg) {
    position = v <= avg ? (0.5 * (v - lo)) / (avg - lo) : 0.5 + (0.5 * (v - avg)) / (hi - avg);
  } else {
    position = 0.5 + (v - avg) / 6;
  }
  position = Math.min(1, Math.max(0, position));
  if (position >= 2 / 3) return "good";
  if (position >= 1 / 3) return "middle";
  return "low";
}

/** One decimal with a decimal comma ("12,5"). */
export const oneDecimalComma = (n: number) => n.toFixed(1).replace(".", ",");

/** French collation of names (accents and case folded the way a class list is read). */
export const byFrenchName = new Intl.Collator("fr", { sensitivity: "base" }).compare;

/**
 * Statistics of one assessment's grades: mean, median, population deviation, extremes, the
 * six-bin distribution on a scale of 20, and the counts of special grades.
 */
import { gradeNumber, mean, scaleNumber, specialGrade } from "../../core/grades";

export interface StatsGrade {
  studentId: string;
  studentName: string;
  value: string;
}

export interface Bin {
  label: string;
  colour: string;
}

/** Six bins on a scale of 20; each takes values from its start up to below the next one. */
export const BINS: Bin[] = [
  { label: "0-4", colour: "#ef4444" },
  { label: "4-8", colour: "#f97316" },
  { label: "8-10", colour: "#eab308" },
  { label: "10-12", colour: "#84cc16" },
  { label: "12-16", colour: "#22c55e" },
  { label: "16-20", colour: "#059669" },
];
const BIN_STARTS = [4, 8, 10, 12, 16];

/** The bin of a value already brought to a scale of 20 (above 20 stays in the last bin). */
export function binOf(on20: number): number {
  const i = BIN_STARTS.findIndex((start) => on20 < start);
  return i === -1 ? BIN_STARTS.length : i;
}

export interface SpecialCounts {
  absent: number;
  notReturned: number;
  notGraded: number;
  graded: number;
}

/** Each grade is counted once: absent, not returned, not graded, or graded when it reads as a number. */
export function specialCounts(grades: StatsGrade[]): SpecialCounts {
  const counts = { absent: 0, notReturned: 0, notGraded: 0, graded: 0 };
  for (const g of grades) {
    const special = specialGrade(g.value ?? "");
    if (special === "absent") counts.absent++;
    else if (special === "notReturned") counts.notReturned++;
    else if (special === "notGraded") counts.notGraded++;
    else if (gradeNumber(g.value) !== null) counts.graded++;
  }
  return counts;
}

export interface AssessmentStats {
  avg: number;
  med: number;
  sd: number;
  min: number;
  max: number;
  /** Grades of each bin, in bin order. */
  dist: StatsGrade[][];
  specials: SpecialCounts;
  count: number;
  scale: number;
}

/** The statistics of the numeric grades, or null when there is none. */
export function assessmentStats(grades: StatsGrade[], scale: string): AssessmentStats | null {
  const numeric = grades
    .map((g) => ({ grade: g, n: gradeNumber(g.value) }))
    .filter((x): x is { grade: StatsGrade; n: number } => x.n !== null);
  if (numeric.length === 0) return null;
  const values = numeric.map((x) => x.n).sort((a, b) => a - b);
  const avg = mean(values)!;
  const middle = Math.floor(values.length / 2);
  const med = values.length % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  const sd = Math.sqrt(values.reduce((s, v) => s + (v - avg) ** 2, 0) / values.length);
  const outOf = scaleNumber(scale);
  const dist: StatsGrade[][] = BINS.map(() => []);
  for (const { grade, n } of numeric) dist[binOf((n * 20) / outOf)].push(grade);
  return {
    avg,
    med,
    sd,
    min: values[0],
    max: values[values.length - 1],
    dist,
    specials: specialCounts(grades),
    count: values.length,
    scale: outOf,
  };
}

/** Colour of the average box: average / scale at least 0.6 good, at least 0.4 middle, else low. */
export function averageTone(avg: number, scale: number): "good" | "middle" | "low" {
  const ratio = avg / scale;
  return ratio >= 0.6 ? "good" : ratio >= 0.4 ? "middle" : "low";
}

/** Bar height in px for a bin: count / largest × 72, at least 4 for a non-empty bin, 2 for an empty one. */
export function barHeight(count: number, largest: number): number {
  if (count === 0 || largest === 0) return 2;
  return Math.max(4, (count / largest) * 72);
}

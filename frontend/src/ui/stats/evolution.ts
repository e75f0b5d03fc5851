/**
 * One student's grades over a period, brought to a scale of 20, with the class average of each
 * assessment, in date order: the points of the evolution chart.
 */
import { gradeNumber, mean, scaleNumber } from "../../core/grades";

export interface EvolutionAssessment {
  name?: string;
  date?: string;
  scale?: string;
  grades?: { studentId?: string; value?: string }[];
}

export interface EvolutionPoint {
  id: string;
  date: string;
  value: number;
  label: string;
  rawGrade: string;
  classAvg?: number;
}

const round2 = (n: number) => Math.round(n * 100) / 100;

/** A d/m/y date as a day count for ordering; other texts come first. */
export function dateOrder(text: string): number {
  const m = /^(\d{1,2})\/(\d{1,2})\/(\d{2,4})/.exec(text.trim());
  if (!m) return -Infinity;
  return Date.UTC(Number(m[3]), Number(m[2]) - 1, Number(m[1]));
}

/** One point per assessment where the student has a numeric grade, sorted by date. */
export function evolutionPoints(assessments: EvolutionAssessment[], studentId: string): EvolutionPoint[] {
  const points: EvolutionPoint[] = [];
  for (const a of assessments) {
    const grades = a.grades ?? [];
    const own = grades.find((g) => g.studentId === studentId);
    const n = gradeNumber(own?.value);
    if (n === null) continue;
    const outOf = scaleNumber(a.scale);
    const classMean = mean(grades.map((g) => gradeNumber(g.value)).filter((v): v is number => v !== null));
    const name = a.name ?? "";
    const date = a.date ?? "";
    points.push({
      id: name + "-" + date,
      date,
      value: round2((n * 20) / outOf),
      label: name,
      rawGrade: (own?.value ?? "") + "/" + (a.scale ?? ""),
      ...(classMean === null ? {} : { classAvg: round2((classMean * 20) / outOf) }),
    });
  }
  return points
    .map((p, i) => ({ p, i, key: dateOrder(p.date) }))
    .sort((x, y) => (x.key === y.key ? x.i - y.i : x.key < y.key ? -1 : 1))
    .map((x) => x.p);
}

/** Horizontal place of point i of n, from 0 (left edge) to 1 (right edge); a single point sits in the middle. */
export function pointX(i: number, n: number): number {
  return n <= 1 ? 0.5 : i / (n - 1);
}

/** Periods offered as chips: names starting with Trimestre or Semestre and a number. */
export function isTermName(name: string): boolean {
  return /^(trimestre|semestre)\s*\d/i.test(name.trim());
}

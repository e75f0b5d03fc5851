/** How the report card shows its subjects: names, coefficients, averages and their colour. */
import { gradeTone, oneDecimalComma, type GradeTone } from "../../core/grades";
import type { ReportCardSubject } from "./types";

const asNumber = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** An average: one decimal with a comma for a number, "-" when missing or not a number, other text as it is. */
export function averageText(v: unknown): string {
  if (typeof v === "number") return Number.isFinite(v) ? oneDecimalComma(v) : "-";
  if (typeof v === "string" && v.trim() !== "") return v;
  return "-";
}

export function subjectName(s: ReportCardSubject): string {
  if (s.subject?.name) return s.subject.name;
  if (s.name) return s.name;
  return typeof s.subject === "string" ? s.subject : "";
}

/** "Coef. 3" when the coefficient is given and is not 1. */
export function coefficientLine(s: ReportCardSubject): string | null {
  const c = s.coef ?? s.coefficient;
  if (c === null || c === undefined || c === "" || Number(c) === 1 || (typeof c === "number" && !Number.isFinite(c))) return null;
  return "Coef. " + c;
}

export const classAverage = (s: ReportCardSubject) => s.averages?.classOverall ?? s.averages?.class;

/** The student's average against the class's, the lowest and the highest. */
export function studentTone(s: ReportCardSubject): GradeTone {
  const a = s.averages ?? {};
  return gradeTone(asNumber(a.student), asNumber(classAverage(s)), asNumber(a.min), asNumber(a.max));
}

/** Appreciations worth showing (non-blank). */
export const appreciations = (s: ReportCardSubject) => (s.assessments ?? []).filter((t) => t && t.trim() !== "");

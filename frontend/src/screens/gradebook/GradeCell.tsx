/** One grade as the gradebook shows it: a badge for the special codes, else the value coloured against its column. */
import { memo } from "react";
import { gradeNumber, gradeTone, specialGrade, type SpecialGrade } from "../../core/grades";
import type { Column } from "./table";

const BADGE: Record<SpecialGrade, { text: string; label: string; className: string }> = {
  absent: { text: "Abs", label: "Absent", className: "bg-red-100 text-red-700" },
  notGraded: { text: "N.Not", label: "Non noté", className: "bg-amber-100 text-amber-800" },
  notReturned: { text: "N.Rdu", label: "Non rendu", className: "bg-slate-200 text-slate-700" },
  exempted: { text: "Disp", label: "Dispensé", className: "bg-sky-100 text-sky-800" },
};

const TONE_CLASS = {
  good: "font-bold text-emerald-700",
  middle: "text-amber-700",
  low: "text-red-600",
  neutral: "text-slate-800",
};

export const GradeValue = memo(function GradeValue({ value, column }: { value: string; column: Column }) {
  const special = specialGrade(value);
  if (special) {
    const b = BADGE[special];
    return (
      <span aria-label={b.label} title={b.label} className={`rounded-md px-1.5 py-0.5 text-xs font-semibold ${b.className}`}>
        {b.text}
      </span>
    );
  }
  const tone = gradeTone(gradeNumber(value), column.avg, column.lo, column.hi);
  return <span className={`tabular-nums ${TONE_CLASS[tone]}`}>{value}</span>;
});

export function NotInClass() {
  return (
    <span className="text-slate-300" title="Élève absent de la classe lors de ce devoir" aria-label="Élève absent de la classe lors de ce devoir">
      ✕
    </span>
  );
}

/**
 * The floating list of one histogram bar's students: centred above the bar with a 20 px gap
 * (below it when that would pass the window top), kept 8 px inside the window sideways. A
 * press outside it or Escape hides it (Escape then goes no further, so the dialog stays open).
 */
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { byFrenchName } from "../../core/grades";
import type { StatsGrade } from "./assessmentStats";

const GAP = 20;
const EDGE = 8;

export function BinStudents({
  label,
  grades,
  bar,
  onClose,
}: {
  label: string;
  grades: StatsGrade[];
  bar: DOMRect;
  onClose: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);

  useLayoutEffect(() => {
    const box = ref.current!.getBoundingClientRect();
    let left = bar.left + bar.width / 2 - box.width / 2;
    left = Math.max(EDGE, Math.min(left, window.innerWidth - EDGE - box.width));
    let top = bar.top - GAP - box.height;
    if (top < 0) top = bar.bottom + GAP;
    setPlace({ left, top });
  }, [bar, grades.length]);

  useEffect(() => {
    const onPress = (e: PointerEvent) => {
      // A press on a bar is the bar's own toggle.
      if ((e.target as Element).closest?.("[data-stats-bar]")) return;
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      e.preventDefault();
      onClose();
    };
    // Capture: the list hears the press and Escape before the dialog does.
    document.addEventListener("pointerdown", onPress, true);
    window.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [onClose]);

  const sorted = [...grades].sort((a, b) => byFrenchName(a.studentName || a.studentId, b.studentName || b.studentId));
  const n = grades.length;
  return createPortal(
    <div
      ref={ref}
      role="dialog"
      aria-label={`Élèves entre ${label} sur 20`}
      className="fixed z-[960] w-max min-w-[180px] max-w-[240px] rounded-xl border border-slate-200 bg-white text-sm shadow-xl"
      style={place ? { left: place.left, top: place.top } : { left: -9999, top: 0, visibility: "hidden" }}
      // Keep the press from reaching the dialog's backdrop through React's tree.
      onClick={(e) => e.stopPropagation()}
    >
      <div className="border-b border-slate-100 px-3 py-2 text-xs font-semibold text-slate-600">
        {label}/20 — {n} élève{n > 1 ? "s" : ""}
      </div>
      <ul className="max-h-[208px] overflow-y-auto py-1">
        {sorted.map((g) => (
          <li key={g.studentId} className="flex justify-between gap-3 px-3 py-1">
            <span className="truncate text-slate-800">{g.studentName || g.studentId}</span>
            <span className="font-semibold text-slate-900 tabular-nums">{g.value}</span>
          </li>
        ))}
      </ul>
    </div>,
    document.body,
  );
}

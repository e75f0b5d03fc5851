/**
 * Body of the assessment statistics dialog: chips with the counts, the histogram with the
 * floating list of a bar's students, the average box and the Min / Max / Médiane / Écart-type
 * tiles. Statistics are computed once per input.
 */
import { useCallback, useMemo, useState } from "react";
import { oneDecimalComma } from "../../core/grades";
import type { AssignmentStatsInput } from "../appDialogs";
import { BINS, assessmentStats, averageTone } from "./assessmentStats";
import { BinStudents } from "./BinStudents";
import { Histogram } from "./Histogram";


/** "Fractions — 10/09/2026 — /20 (×2)" */
export const assignmentSubtitle = (input: AssignmentStatsInput) =>
  `${input.assignmentName || "—"} — ${input.assignmentDate} — /${input.scale} (×${input.coefficient})`;

const TONE = {
  good: "bg-emerald-50 text-emerald-700 border-emerald-200",
  middle: "bg-amber-50 text-amber-700 border-amber-200",
  low: "bg-red-50 text-red-700 border-red-200",
};

function Chip({ text, className }: { text: string; className: string }) {
  return <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${className}`}>{text}</span>;
}

function Tile({ label, value, className }: { label: string; value: string; className: string }) {
  return (
    <div className={`rounded-xl border px-2 py-2 text-center ${className}`}>
      <div className="text-lg font-bold tabular-nums">{value}</div>
      <div className="text-xs">{label}</div>
    </div>
  );
}

export function AssessmentStatsContent({ input }: { input: AssignmentStatsInput }) {
  const stats = useMemo(() => assessmentStats(input.grades, input.scale), [input]);
  const [open, setOpen] = useState<{ bin: number; bar: DOMRect } | null>(null);
  const close = useCallback(() => setOpen(null), []);

  if (!stats) return <p className="py-4 text-center text-slate-500">Aucune note numérique pour ce devoir.</p>;
  const { specials } = stats;
  return (
    <div className="flex flex-col gap-4">
      <div className="rounded-2xl bg-slate-50 p-3">
        <div className="mb-1 flex flex-wrap justify-end gap-1.5">
          <Chip text={`${specials.graded} notés`} className="bg-emerald-100 text-emerald-800" />
          {specials.absent > 0 && <Chip text={`${specials.absent} abs.`} className="bg-red-100 text-red-800" />}
          {specials.notReturned > 0 && (
            <Chip text={`${specials.notReturned} n.rdu`} className="bg-slate-200 text-slate-700" />
          )}
          {specials.notGraded > 0 && <Chip text={`${specials.notGraded} n.not`} className="bg-amber-100 text-amber-800" />}
        </div>
        <Histogram
          counts={stats.dist.map((b) => b.length)}
          selected={open?.bin ?? null}
          onChoose={(bin, bar) => setOpen((o) => (o?.bin === bin ? null : { bin, bar }))}
        />
      </div>
      <div className={`rounded-2xl border py-3 text-center ${TONE[averageTone(stats.avg, stats.scale)]}`}>
        <div className="text-3xl font-bold tabular-nums">
          {oneDecimalComma(stats.avg)}/{stats.scale}
        </div>
        <div className="text-sm">Moyenne</div>
      </div>
      <div className="grid grid-cols-4 gap-2">
        <Tile label="Min" value={oneDecimalComma(stats.min)} className="border-red-200 bg-red-50 text-red-700" />
        <Tile label="Max" value={oneDecimalComma(stats.max)} className="border-emerald-200 bg-emerald-50 text-emerald-700" />
        <Tile label="Médiane" value={oneDecimalComma(stats.med)} className="border-blue-200 bg-blue-50 text-blue-700" />
        <Tile label="Écart-type" value={stats.sd.toFixed(2)} className="border-purple-200 bg-purple-50 text-purple-700" />
      </div>
      {open && <BinStudents label={BINS[open.bin].label} grades={stats.dist[open.bin]} bar={open.bar} onClose={close} />}
    </div>
  );
}

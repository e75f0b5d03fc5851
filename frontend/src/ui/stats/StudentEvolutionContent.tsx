/**
 * Body of the student evolution dialog: a chip per term, "Moy. classe", and the chart of the
 * chosen period. Each period is read once while the dialog is open; going back to a period
 * already seen shows it again without a request.
 */
import { useEffect, useRef, useState } from "react";
import { mapErrorForDisplay } from "../../core/errors";
import { EvolutionChart } from "./EvolutionChart";
import { isTermName } from "./evolution";
import type { StudentStatsInput } from "../appDialogs";
import { EvolutionError, loadEvolution, type EvolutionReads, type EvolutionResult } from "./evolutionLoad";

const CHIP = [
  { idle: "border-teal-300 text-teal-700 hover:bg-teal-50", on: "border-teal-700 bg-teal-700 text-white" },
  { idle: "border-violet-300 text-violet-700 hover:bg-violet-50", on: "border-violet-600 bg-violet-600 text-white" },
  { idle: "border-amber-300 text-amber-700 hover:bg-amber-50", on: "border-amber-700 bg-amber-700 text-white" },
];

function errorText(e: unknown): string {
  if (e instanceof EvolutionError) return e.message;
  return mapErrorForDisplay(e).message || "Erreur lors du chargement des notes.";
}

export function StudentEvolutionContent({
  input,
  reads,
  loadPeriods,
}: {
  input: StudentStatsInput;
  reads: EvolutionReads;
  loadPeriods: () => Promise<{ name: string }[]>;
}) {
  const [periods, setPeriods] = useState<string[]>([]);
  const [period, setPeriod] = useState<string | undefined>(input.period);
  const [showClass, setShowClass] = useState(false);
  const [result, setResult] = useState<EvolutionResult | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const seen = useRef(new Map<string, EvolutionResult>());

  useEffect(() => {
    let live = true;
    loadPeriods().then(
      (list) => {
        if (!live) return;
        // A reply that is not a list (an older server, a stand-in) means no periods to offer.
        const names = Array.isArray(list) ? list.map((p) => p.name) : [];
        setPeriods(names);
        setPeriod((p) => p ?? names[0]);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [loadPeriods]);

  useEffect(() => {
    if (!period || !(input.className || input.classId)) return;
    const known = seen.current.get(period);
    if (known) {
      setResult(known);
      setError(null);
      setLoading(false);
      return;
    }
    let live = true;
    setLoading(true);
    setError(null);
    setResult(null);
    loadEvolution(reads, input, period).then(
      (r) => {
        seen.current.set(period, r);
        if (!live) return;
        setResult(r);
        setLoading(false);
      },
      (e) => {
        if (!live) return;
        setError(errorText(e));
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [period, input, reads]);

  const terms = periods.filter(isTermName);
  const n = result?.points.length ?? 0;
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-2">
        {terms.map((name, i) => (
          <button
            key={name}
            type="button"
            aria-pressed={name === period}
            onClick={() => setPeriod(name)}
            className={`rounded-full border px-3 py-1 text-xs font-semibold ${name === period ? CHIP[i % 3].on : CHIP[i % 3].idle}`}
          >
            {name}
          </button>
        ))}
        <label className="ml-auto flex items-center gap-1.5 text-sm text-slate-700">
          <input type="checkbox" checked={showClass} onChange={(e) => setShowClass(e.target.checked)} className="accent-indigo-600" />
          Moy. classe
        </label>
      </div>
      {loading ? (
        <div role="status" className="flex items-center justify-center gap-2 py-10 text-slate-500">
          <span className="h-4 w-4 animate-spin rounded-full border-2 border-slate-300 border-t-indigo-600" aria-hidden="true" />
          Chargement des notes...
        </div>
      ) : error ? (
        <p role="alert" className="py-6 text-center text-red-600">
          {error}
        </p>
      ) : result ? (
        n === 0 ? (
          <p className="py-6 text-center text-slate-500">Aucune note numérique pour cet élève sur cette période.</p>
        ) : (
          <>
            <EvolutionChart points={result.points} showClass={showClass} />
            <p className="text-center text-sm text-slate-600">
              {result.subject} — {n} note{n > 1 ? "s" : ""} sur la période
            </p>
          </>
        )
      ) : null}
    </div>
  );
}

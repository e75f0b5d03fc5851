/**
 * The evolution line chart in SVG: guides at 20, 15, 10, 5 and 0, the student's grades as a
 * solid indigo line with dots, and, when asked, the class averages as a dashed grey line.
 * Points are spread evenly across the width in the order given (date order).
 */
import { useState } from "react";
import { oneDecimalComma } from "../../core/grades";
import { pointX, type EvolutionPoint } from "./evolution";

const HEIGHT = 192;
const PAD = 10; // room for the dots at the top and bottom guides
const GUIDES = [20, 15, 10, 5, 0];

const y = (value: number) => PAD + (1 - Math.min(20, Math.max(0, value)) / 20) * (HEIGHT - 2 * PAD);
const pct = (x: number) => `${x * 100}%`;

export function EvolutionChart({ points, showClass }: { points: EvolutionPoint[]; showClass: boolean }) {
  const [tip, setTip] = useState<number | null>(null);
  const n = points.length;
  const tipPoint = tip === null ? null : points[tip];
  return (
    <div>
      <div className="flex" style={{ height: HEIGHT }}>
        <div className="relative w-7 shrink-0 text-right text-[11px] text-slate-500" aria-hidden="true">
          {GUIDES.map((g) => (
            <span key={g} className="absolute right-1 -translate-y-1/2" style={{ top: y(g) }}>
              {g}
            </span>
          ))}
        </div>
        <div className="relative flex-1 px-2">
          <svg
            width="100%"
            height={HEIGHT}
            className="overflow-visible"
            role="group"
            aria-label={`Évolution des notes : ${n} note${n > 1 ? "s" : ""}`}
          >
            {GUIDES.map((g) => (
              <line key={g} x1="0" x2="100%" y1={y(g)} y2={y(g)} stroke="#e2e8f0" strokeWidth={1} />
            ))}
            {showClass &&
              points.slice(1).map((p, i) => {
                const prev = points[i];
                if (prev.classAvg === undefined || p.classAvg === undefined) return null;
                return (
                  <line
                    key={"c" + i}
                    x1={pct(pointX(i, n))}
                    x2={pct(pointX(i + 1, n))}
                    y1={y(prev.classAvg)}
                    y2={y(p.classAvg)}
                    stroke="#9ca3af"
                    strokeWidth={1.5}
                    strokeDasharray="4 2"
                  />
                );
              })}
            {showClass &&
              points.map((p, i) =>
                p.classAvg === undefined ? null : (
                  <circle key={"cd" + i} cx={pct(pointX(i, n))} cy={y(p.classAvg)} r={4} fill="#9ca3af" />
                ),
              )}
            {points.slice(1).map((p, i) => (
              <line
                key={"s" + i}
                x1={pct(pointX(i, n))}
                x2={pct(pointX(i + 1, n))}
                y1={y(points[i].value)}
                y2={y(p.value)}
                stroke="#6366f1"
                strokeWidth={2}
              />
            ))}
            {points.map((p, i) => (
              <circle
                key={p.id + i}
                cx={pct(pointX(i, n))}
                cy={y(p.value)}
                r={6}
                fill="#6366f1"
                stroke="white"
                strokeWidth={1.5}
                tabIndex={0}
                role="button"
                aria-label={`${p.label} : ${p.rawGrade}, ${p.date}`}
                className="cursor-pointer"
                onMouseEnter={() => setTip(i)}
                onMouseLeave={() => setTip(null)}
                onFocus={() => setTip(i)}
                onBlur={() => setTip(null)}
                onTouchStart={() => setTip(i)}
              />
            ))}
          </svg>
          {tipPoint && (
            <div
              role="tooltip"
              className="pointer-events-none absolute z-10 w-max max-w-56 -translate-x-1/2 -translate-y-full rounded-lg bg-slate-900 px-2.5 py-1.5 text-xs text-white shadow-lg"
              style={{ left: `calc(0.5rem + (100% - 1rem) * ${pointX(tip!, n)})`, top: y(tipPoint.value) - 10 }}
            >
              <div className="font-semibold">{tipPoint.label || "—"}</div>
              <div>
                {tipPoint.rawGrade} · {tipPoint.date}
              </div>
              {showClass && tipPoint.classAvg !== undefined && (
                <div className="text-slate-300">Moy. classe : {oneDecimalComma(tipPoint.classAvg)}/20</div>
              )}
            </div>
          )}
        </div>
      </div>
      {showClass && (
        <div className="mt-2 flex justify-center gap-4 text-xs text-slate-600">
          <span className="flex items-center gap-1.5">
            <span className="inline-block h-0.5 w-5 bg-indigo-500" /> Élève
          </span>
          <span className="flex items-center gap-1.5">
            <span className="inline-block w-5 border-t-[1.5px] border-dashed border-gray-400" /> Moy. classe
          </span>
        </div>
      )}
    </div>
  );
}

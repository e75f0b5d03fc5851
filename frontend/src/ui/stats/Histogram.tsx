/**
 * The six-bin histogram of an assessment, drawn in SVG: each bar with its count above and its
 * label below; a non-empty bar is a button that reports itself (and its place on screen) when
 * chosen, for the floating list of its students.
 */
import type { KeyboardEvent, MouseEvent } from "react";
import { BINS, barHeight } from "./assessmentStats";

const CHART_HEIGHT = 102;
const BASELINE = 84; // bars stand on this line, labels below it
const SLOT = 100 / BINS.length;

export function Histogram({
  counts,
  selected,
  onChoose,
}: {
  counts: number[];
  selected: number | null;
  onChoose: (bin: number, bar: DOMRect) => void;
}) {
  const largest = Math.max(0, ...counts);
  const choose = (bin: number) => (e: MouseEvent<SVGElement> | KeyboardEvent<SVGElement>) => {
    if ("key" in e && e.key !== "Enter" && e.key !== " ") return;
    e.preventDefault();
    const bar = (e.currentTarget as SVGGElement).querySelector("rect")!.getBoundingClientRect();
    onChoose(bin, bar);
  };
  return (
    <svg width="100%" height={CHART_HEIGHT} role="group" aria-label="Répartition des notes sur 20" className="overflow-visible">
      {BINS.map((bin, i) => {
        const count = counts[i] ?? 0;
        const h = barHeight(count, largest);
        const x = `${i * SLOT + SLOT * 0.15}%`;
        const centre = `${i * SLOT + SLOT / 2}%`;
        const bar = (
            <rect
              x={x}
              y={BASELINE - h}
              width={`${SLOT * 0.7}%`}
              height={h}
              rx={3}
              fill={bin.colour}
              opacity={count === 0 ? 0.15 : selected === i ? 1 : 0.85}
              stroke={selected === i ? "#1e293b" : "none"}
              strokeWidth={selected === i ? 1.5 : 0}
            />
        );
        const labels = (
          <>
            <text x={centre} y={BASELINE - h - 4} textAnchor="middle" fontSize={12} fontWeight={600} fill="#334155">
              {count === 0 ? "" : count}
            </text>
            <text x={centre} y={CHART_HEIGHT - 2} textAnchor="middle" fontSize={11} fill="#64748b">
              {bin.label}
            </text>
          </>
        );
        if (count === 0)
          return (
            <g key={bin.label}>
              {bar}
              {labels}
            </g>
          );
        // The button is the bar alone, named in full; its figures are drawn beside it (a name
        // that does not repeat visible text word for word would not match it). A click on them
        // chooses the bar too.
        return (
          <g key={bin.label} className="cursor-pointer" onClick={choose(i)}>
            <g
              data-stats-bar
              role="button"
              tabIndex={0}
              aria-pressed={selected === i}
              aria-label={`${bin.label} sur 20 : ${count} élève${count > 1 ? "s" : ""}`}
              className="[&:focus-visible>rect]:stroke-indigo-600"
              onKeyDown={choose(i)}
            >
              {bar}
            </g>
            <g aria-hidden="true">{labels}</g>
          </g>
        );
      })}
    </svg>
  );
}

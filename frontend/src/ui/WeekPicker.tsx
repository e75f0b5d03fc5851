/**
 * The week picker: a calendar button that opens one month, Monday first, with the school's
 * terms tinted and chips to jump to a term; picking any day selects its week.
 *
 *   <WeekPicker selectedMonday={monday} periods={periods} onSelect={(monday) => setMonday(monday)} />
 */
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { PeriodSummary } from "../core/records";
import { CalendarIcon, ChevronLeftIcon, ChevronRightIcon } from "../shell/icons";
import { addDays, mondayOf, sameDay } from "./dates";
import { highlightedChip, monthGrid, monthLabel, termChips, termOf, type TermChip } from "./weekPicker";

const PANEL_WIDTH = 256;
/** A click that closed the panel from outside must not reopen it at once. */
const REOPEN_GUARD_MS = 200;
const DAY_INITIALS = ["L", "M", "M", "J", "V", "S", "D"];

const TINTS = [
  { day: "bg-teal-100 text-teal-900", row: "group-hover:bg-teal-200", chip: "border-teal-300 text-teal-800", on: "bg-teal-600 text-white border-teal-600" },
  { day: "bg-violet-100 text-violet-900", row: "group-hover:bg-violet-200", chip: "border-violet-300 text-violet-800", on: "bg-violet-600 text-white border-violet-600" },
  { day: "bg-amber-100 text-amber-900", row: "group-hover:bg-amber-200", chip: "border-amber-300 text-amber-800", on: "bg-amber-500 text-white border-amber-500" },
];
const tint = (chip: TermChip) => TINTS[chip.index % TINTS.length];

const FULL_DAY = new Intl.DateTimeFormat("fr-FR", { weekday: "long", day: "numeric", month: "long", year: "numeric" });

export interface WeekPickerProps {
  selectedMonday: Date;
  periods: readonly PeriodSummary[];
  /** Called with the Monday of the picked day. */
  onSelect: (monday: Date) => void;
}

export function WeekPicker({ selectedMonday, periods, onSelect }: WeekPickerProps) {
  const button = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const closedAt = useRef(0);

  const close = () => {
    closedAt.current = Date.now();
    setOpen(false);
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        aria-label="Choisir une semaine"
        aria-expanded={open}
        onClick={() => {
          if (open) close();
          else if (Date.now() - closedAt.current >= REOPEN_GUARD_MS) setOpen(true);
        }}
        className="shrink-0 rounded-lg p-2 text-slate-600 hover:bg-slate-100 hover:text-slate-900 aria-expanded:bg-blue-100 aria-expanded:text-blue-700 focus-visible:outline focus-visible:outline-2 focus-visible:outline-indigo-600"
      >
        <CalendarIcon size={20} />
      </button>
      {open && button.current && (
        <WeekPanel
          anchor={button.current}
          selectedMonday={selectedMonday}
          periods={periods}
          onPick={(day) => {
            close();
            onSelect(mondayOf(day));
          }}
          onClose={(refocus) => {
            close();
            if (refocus) button.current?.focus();
          }}
        />
      )}
    </>
  );
}

function WeekPanel({
  anchor,
  selectedMonday,
  periods,
  onPick,
  onClose,
}: {
  anchor: HTMLElement;
  selectedMonday: Date;
  periods: readonly PeriodSummary[];
  onPick: (day: Date) => void;
  onClose: (refocus: boolean) => void;
}) {
  const panel = useRef<HTMLDivElement>(null);
  const [shown, setShown] = useState({ year: selectedMonday.getFullYear(), month: selectedMonday.getMonth() });
  const chips = termChips(periods);
  const current = highlightedChip(chips, shown.year, shown.month);
  const today = new Date();
  const weekEnd = addDays(selectedMonday, 6);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Centred under the button, kept 8 px inside the window so that no day is cut off.
  const box = anchor.getBoundingClientRect();
  const left = Math.max(8, Math.min(box.left + box.width / 2 - PANEL_WIDTH / 2, window.innerWidth - PANEL_WIDTH - 8));
  const top = box.bottom + 4;

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (!panel.current?.contains(event.target as Node)) closeRef.current(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeRef.current(true);
    };
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("keydown", onKey);
    panel.current?.querySelector<HTMLElement>("[data-in-week=true]")?.focus();
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("keydown", onKey);
    };
  }, []);

  const moveMonth = (step: number) =>
    setShown(({ year, month }) => {
      const d = new Date(year, month + step, 1);
      return { year: d.getFullYear(), month: d.getMonth() };
    });

  return createPortal(
    <div
      ref={panel}
      role="dialog"
      aria-label="Choisir une semaine"
      style={{ left, top, width: PANEL_WIDTH }}
      className="fixed z-[960] rounded-xl border border-slate-200 bg-white p-3 shadow-xl"
    >
      <div className="mb-2 flex items-center justify-between">
        <button type="button" aria-label="Mois précédent" onClick={() => moveMonth(-1)} className="rounded p-1 text-slate-600 hover:bg-slate-100">
          <ChevronLeftIcon size={18} />
        </button>
        <span className="text-sm font-bold text-slate-900">{monthLabel(shown.year, shown.month)}</span>
        <button type="button" aria-label="Mois suivant" onClick={() => moveMonth(1)} className="rounded p-1 text-slate-600 hover:bg-slate-100">
          <ChevronRightIcon size={18} />
        </button>
      </div>

      {chips.length > 0 && (
        <div className="mb-2 flex flex-wrap justify-center gap-1">
          {chips.map((chip) => (
            <button
              key={chip.index}
              type="button"
              title={chip.name}
              aria-pressed={chip === current}
              onClick={() => setShown({ year: chip.start.getFullYear(), month: chip.start.getMonth() })}
              className={`rounded-full border px-2 py-0.5 text-xs font-semibold ${chip === current ? tint(chip).on : "bg-white " + tint(chip).chip}`}
            >
              {chip.label}
            </button>
          ))}
        </div>
      )}

      <div className="grid grid-cols-7 text-center text-xs font-semibold text-slate-500" aria-hidden="true">
        {DAY_INITIALS.map((initial, i) => (
          <span key={i} className="py-1">
            {initial}
          </span>
        ))}
      </div>
      {monthGrid(shown.year, shown.month).map((week, row) => {
        const rowTerm = week.map((d) => (d ? termOf(d, chips) : undefined));
        return (
          <div key={row} className="group grid grid-cols-7 text-center text-sm">
            {week.map((day, col) => {
              if (!day) return <span key={col} className="group-hover:bg-slate-100" />;
              const inWeek = day >= selectedMonday && day <= weekEnd;
              const term = rowTerm[col];
              const sameTermBefore = col > 0 && term !== undefined && rowTerm[col - 1] === term;
              const sameTermAfter = col < 6 && term !== undefined && rowTerm[col + 1] === term;
              const weekStart = inWeek && (col === 0 || !(week[col - 1] && week[col - 1]! >= selectedMonday));
              const weekEndCell = inWeek && (col === 6 || !(week[col + 1] && week[col + 1]! <= weekEnd));
              let look: string;
              if (inWeek) {
                look = `bg-blue-600 text-white font-bold ${weekStart ? "rounded-l-md" : ""} ${weekEndCell ? "rounded-r-md" : ""}`;
              } else if (term) {
                look = `${tint(term).day} ${tint(term).row} ${sameTermBefore ? "" : "rounded-l-md"} ${sameTermAfter ? "" : "rounded-r-md"}`;
              } else {
                look = "text-slate-800 group-hover:bg-slate-100 rounded-md";
              }
              const isToday = sameDay(day, today);
              return (
                <button
                  key={col}
                  type="button"
                  data-in-week={inWeek}
                  aria-current={isToday ? "date" : undefined}
                  aria-label={FULL_DAY.format(day)}
                  onClick={() => onPick(day)}
                  className={`my-0.5 h-8 ${look} ${isToday ? "ring-2 ring-inset ring-blue-400" : ""} focus-visible:outline focus-visible:outline-2 focus-visible:outline-indigo-600`}
                >
                  {day.getDate()}
                </button>
              );
            })}
          </div>
        );
      })}
    </div>,
    document.body,
  );
}

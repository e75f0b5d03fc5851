/** The pure side of the week picker: the month's grid, the term chips and their tints. */
import type { PeriodSummary } from "../core/records";

/** The weeks of a month, Monday first; null pads the first and last week. */
export function monthGrid(year: number, month: number): (Date | null)[][] {
  const first = new Date(year, month, 1);
  const days = new Date(year, month + 1, 0).getDate();
  const lead = (first.getDay() + 6) % 7; // Monday 0 ... Sunday 6
  const cells: (Date | null)[] = Array.from({ length: lead }, () => null);
  for (let d = 1; d <= days; d++) cells.push(new Date(year, month, d));
  while (cells.length % 7 !== 0) cells.push(null);
  const weeks: (Date | null)[][] = [];
  for (let i = 0; i < cells.length; i += 7) weeks.push(cells.slice(i, i + 7));
  return weeks;
}

const MONTH = new Intl.DateTimeFormat("fr-FR", { month: "long", year: "numeric" });

/** "Janvier 2026" */
export function monthLabel(year: number, month: number): string {
  const text = MONTH.format(new Date(year, month, 1));
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export interface TermChip {
  /** "T1", "S2" */
  label: string;
  name: string;
  /** 00:00 of the start day. */
  start: Date;
  /** 23:59:59.999 of the end day. */
  end: Date;
  /** Position among the chips: the tint is index modulo 3. */
  index: number;
}

const TERM_NAME = /^\s*(trimestre|semestre)\s*(\d+)/i;

const dayStart = (instant: string) => {
  const d = new Date(instant);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
};

/** Only terms ("Trimestre 1", "semestre 2"...) become chips. */
export function termChips(periods: readonly PeriodSummary[]): TermChip[] {
  const chips: TermChip[] = [];
  for (const period of periods) {
    const m = TERM_NAME.exec(period.name);
    if (!m) continue;
    const start = dayStart(period.start);
    const endDay = dayStart(period.end);
    if (Number.isNaN(start.getTime()) || Number.isNaN(endDay.getTime())) continue;
    const end = new Date(endDay.getFullYear(), endDay.getMonth(), endDay.getDate(), 23, 59, 59, 999);
    chips.push({ label: m[1].charAt(0).toUpperCase() + m[2], name: period.name, start, end, index: chips.length });
  }
  return chips;
}

/** The last chip whose term overlaps the shown month, if any. */
export function highlightedChip(chips: readonly TermChip[], year: number, month: number): TermChip | undefined {
  const from = new Date(year, month, 1);
  const to = new Date(year, month + 1, 1);
  let found: TermChip | undefined;
  for (const chip of chips) if (chip.start < to && chip.end >= from) found = chip;
  return found;
}

/** The term a day falls in, if any. */
export function termOf(day: Date, chips: readonly TermChip[]): TermChip | undefined {
  return chips.find((chip) => chip.start <= day && day <= chip.end);
}

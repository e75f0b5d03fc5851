/**
 * Pure rules of the timetable screen: weeks and their label, where a lesson sits in the grid,
 * which lesson is under way, the status marker, and the lesson popover's enabling rules and
 * placement. Dates are local Date values (the screen reads lesson texts with the shared lesson
 * date rule first).
 */
import { addDays, dayAndShortMonth, mondayOf, sameDay } from "../../ui/dates";

// ---------------------------------------------------------------------------------------------
// Weeks

export const isCurrentWeek = (monday: Date, now: Date) => sameDay(monday, mondayOf(now));

/** "Semaine du 29 déc. au 2 janv." */
export const weekLabel = (monday: Date) =>
  `Semaine du ${dayAndShortMonth(monday)} au ${dayAndShortMonth(addDays(monday, 4))}`;

export const DAY_NAMES = ["Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi"];
export const SHORT_DAY_NAMES = ["Lun", "Mar", "Mer", "Jeu", "Ven"];

// ---------------------------------------------------------------------------------------------
// The grid: 08:00 (480 minutes) to 18:30 (1 110 minutes)

export const DAY_START = 480;
export const DAY_SPAN = 630;

const minutesOf = (d: Date) => d.getHours() * 60 + d.getMinutes();

/** Position in % of the day column; no clamping (a 07:00 lesson has a negative top). */
export const gridTop = (d: Date) => ((minutesOf(d) - DAY_START) / DAY_SPAN) * 100;

export function lessonBox(start: Date, end: Date): { top: number; height: number } {
  return { top: gridTop(start), height: ((minutesOf(end) - minutesOf(start)) / DAY_SPAN) * 100 };
}

/** "08h" to "18h", each at (H − 8) × 60 / 630 of the grid height. */
export const HOUR_LABELS = Array.from({ length: 11 }, (_, i) => ({
  label: `${String(8 + i).padStart(2, "0")}h`,
  top: ((i * 60) / DAY_SPAN) * 100,
}));

/** Column of a day: Monday 0 to Friday 4; null on Saturday and Sunday. */
export function dayColumn(d: Date): number | null {
  const weekday = d.getDay();
  return weekday >= 1 && weekday <= 5 ? weekday - 1 : null;
}

export interface Placed<T> {
  item: T;
  start: Date;
  end: Date;
}

/** Five columns of lessons, each sorted by start; weekend lessons are left out. */
export function placeWeek<T>(placed: Placed<T>[]): Placed<T>[][] {
  const columns: Placed<T>[][] = [[], [], [], [], []];
  for (const p of placed) {
    const column = dayColumn(p.start);
    if (column !== null) columns[column].push(p);
  }
  for (const c of columns) c.sort((a, b) => a.start.getTime() - b.start.getTime());
  return columns;
}

/** Under way: the week is current, now is in [start, end) and the lesson is not canceled. */
export const isCurrentLesson = (p: { start: Date; end: Date; canceled?: boolean }, now: Date, weekIsCurrent: boolean) =>
  weekIsCurrent && !p.canceled && p.start.getTime() <= now.getTime() && now.getTime() < p.end.getTime();

/** The red line: today's column and position, when the week is current and now is within the grid. */
export function currentTimeLine(monday: Date, now: Date): { column: number; top: number } | null {
  if (!isCurrentWeek(monday, now)) return null;
  const column = dayColumn(now);
  const top = gridTop(now);
  if (column === null || top < 0 || top > 100) return null;
  return { column, top };
}

// ---------------------------------------------------------------------------------------------
// Texts of a lesson

/** The pill of a status: "Rempl." for a replacement, else the status itself. */
export const statusPill = (status: string) => (/^remplacement/i.test(status) ? "Rempl." : status);

/** Duration as hours, h and two-digit minutes: 1h00. */
export function durationText(start: Date, end: Date): string {
  const minutes = Math.max(0, Math.round((end.getTime() - start.getTime()) / 60000));
  return `${Math.floor(minutes / 60)}h${String(minutes % 60).padStart(2, "0")}`;
}

// ---------------------------------------------------------------------------------------------
// Lesson popover

export interface WorkRules {
  canceled?: boolean;
  exempted?: boolean;
  status?: string;
  kind?: number;
  test?: boolean;
}

/** Not canceled, not exempted, no cancelling status, not of kind 1, 3 or 4. */
export function isWorkable(lesson: WorkRules): boolean {
  if (lesson.canceled || lesson.exempted) return false;
  if (/annul|absent|supprim/i.test(lesson.status ?? "")) return false;
  return ![1, 3, 4].includes(lesson.kind ?? 0);
}

/** "Appel": workable, not a test, and started. */
export const canTakeRollCall = (lesson: WorkRules, start: Date, now: Date) =>
  isWorkable(lesson) && !lesson.test && start.getTime() <= now.getTime();

/** "Cahier de textes": workable. */
export const canEditDiary = (lesson: WorkRules) => isWorkable(lesson);

export const POPOVER_WIDTH = 320;

/**
 * The point a lesson was opened at: the pointer's, or under the middle of the lesson's block when
 * it was opened from the keyboard (such a click has no pointer position).
 */
export function openingPoint(event: { detail: number; clientX: number; clientY: number; currentTarget: Element }): { x: number; y: number } {
  if (event.detail > 0) return { x: event.clientX, y: event.clientY };
  const block = event.currentTarget.getBoundingClientRect();
  return { x: block.left + block.width / 2, y: block.bottom };
}

/** Where the 320 px panel goes for a click: centred under it, kept 8 px inside the window. */
export function popoverPosition(
  click: { x: number; y: number },
  panelHeight: number,
  view: { width: number; height: number },
): { left: number; top: number } {
  const left = Math.max(8, Math.min(click.x - POPOVER_WIDTH / 2, view.width - POPOVER_WIDTH - 8));
  let top = click.y + 8;
  if (top + panelHeight > view.height - 8) top = view.height - panelHeight - 8;
  return { left, top: Math.max(8, top) };
}

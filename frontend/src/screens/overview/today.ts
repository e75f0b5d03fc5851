/**
 * Pure rules of the overview: today's lessons and the headline lesson, the date under the
 * timeline's title, the short day of a pending item, and the order of discussions.
 */
import { isoDay, sameDay } from "../../ui/dates";

export interface DatedLesson {
  start: Date;
  end: Date;
  canceled?: boolean;
}

/** The lessons that start today, sorted by start. */
export const todaysLessons = <T extends DatedLesson>(lessons: T[], now: Date): T[] =>
  lessons.filter((l) => sameDay(l.start, now)).sort((a, b) => a.start.getTime() - b.start.getTime());

export type Headline<T> = { lesson: T; underWay: boolean } | null;

/** The lesson under way, else the next one today; canceled lessons never count. */
export function headlineLesson<T extends DatedLesson>(today: T[], now: Date): Headline<T> {
  const t = now.getTime();
  const live = today.filter((l) => !l.canceled);
  const underWay = live.find((l) => l.start.getTime() <= t && t < l.end.getTime());
  if (underWay) return { lesson: underWay, underWay: true };
  const next = live.find((l) => l.start.getTime() > t);
  return next ? { lesson: next, underWay: false } : null;
}

const WEEKDAYS = ["Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"];
const MONTHS = [
  "janvier",
  "février",
  "mars",
  "avril",
  "mai",
  "juin",
  "juillet",
  "août",
  "septembre",
  "octobre",
  "novembre",
  "décembre",
];

/** "Lundi 5 janvier". */
export const longDay = (d: Date) => `${WEEKDAYS[d.getDay()]} ${d.getDate()} ${MONTHS[d.getMonth()]}`;

const SHORT_WEEKDAYS = ["Dim.", "Lun.", "Mar.", "Mer.", "Jeu.", "Ven.", "Sam."];

/** The calendar day of a text beginning with dd/mm/yyyy, or null. */
export function leadingDay(text: string): Date | null {
  const m = /^(\d{2})\/(\d{2})\/(\d{4})/.exec(text ?? "");
  if (!m) return null;
  const d = new Date(Number(m[3]), Number(m[2]) - 1, Number(m[1]));
  return d.getMonth() === Number(m[2]) - 1 ? d : null;
}

/** "Lun. 5" for a pending item's `startDate`; empty when it is not a dd/mm/yyyy text. */
export function shortDay(startDate: string): string {
  const d = leadingDay(startDate);
  return d ? `${SHORT_WEEKDAYS[d.getDay()]} ${d.getDate()}` : "";
}

/** The day a pending item opens: its own, else today. */
export const pendingDay = (startDate: string, now: Date) => isoDay(leadingDay(startDate) ?? now);

/** "dd/mm" of a discussion date text (dd/mm/yyyy...), else the text itself. */
export const dayMonth = (date: string | undefined) => (date ? /^(\d{2}\/\d{2})/.exec(date)?.[1] ?? date : "");

/**
 * Discussions newest first. A discussion without a date keeps its place relative to the
 * others (the comparison of two items where one has no date says they are equal).
 */
export function newestFirst<T extends { date?: string | null }>(items: T[], parse: (text: string) => Date): T[] {
  const time = (item: T) => (item.date ? parse(item.date).getTime() : NaN);
  return [...items].sort((a, b) => {
    const ta = time(a);
    const tb = time(b);
    if (Number.isNaN(ta) || Number.isNaN(tb)) return 0;
    return tb - ta;
  });
}

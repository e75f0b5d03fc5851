/**
 * Dates as the screens read and write them. Lesson dates arrive as "dd/mm/yyyy HH:MM" texts
 * (Paris time); the week of a date starts on its Monday; days go to the data calls as
 * "yyyy-mm-dd". All in the machine's local time.
 */

const LESSON_DATE = /^(\d{2})\/(\d{2})\/(\d{4}) (\d{2}):(\d{2})$/;

/** The shared lesson date rule: "dd/mm/yyyy HH:MM" is that local date and time; anything else goes to the platform's parser. */
export function parseLessonDate(text: string): Date {
  const m = LESSON_DATE.exec(text.trim());
  if (m) return new Date(Number(m[3]), Number(m[2]) - 1, Number(m[1]), Number(m[4]), Number(m[5]));
  return new Date(text);
}

/** The Monday of a date's week at 00:00 (Sunday counts as day 7). */
export function mondayOf(date: Date): Date {
  const day = date.getDay() === 0 ? 7 : date.getDay();
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() - (day - 1));
}

export function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days, date.getHours(), date.getMinutes());
}

const pad = (n: number) => String(n).padStart(2, "0");

/** "yyyy-mm-dd" of the local calendar day. */
export function isoDay(date: Date): string {
  return date.getFullYear() + "-" + pad(date.getMonth() + 1) + "-" + pad(date.getDate());
}

/** "dd/mm/yyyy HH:MM", as the plain records write date-times. */
export function lessonDateText(date: Date): string {
  return (
    pad(date.getDate()) + "/" + pad(date.getMonth() + 1) + "/" + date.getFullYear() + " " + pad(date.getHours()) + ":" + pad(date.getMinutes())
  );
}

export const sameDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/** "08:30" */
export const clockText = (date: Date) => pad(date.getHours()) + ":" + pad(date.getMinutes());

const SHORT_MONTH = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "short" });

/** "5 janv." */
export const dayAndShortMonth = (date: Date) => SHORT_MONTH.format(date);

/** A "yyyy-mm-dd" address parameter as that local calendar day; undefined unless it names a real day. */
export function parseIsoDay(text: string | null | undefined): Date | undefined {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text ?? "");
  if (!m) return undefined;
  const day = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return day.getMonth() === Number(m[2]) - 1 && day.getDate() === Number(m[3]) ? day : undefined;
}

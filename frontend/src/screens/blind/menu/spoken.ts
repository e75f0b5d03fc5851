/** Dates, times, numbers and rich text as the non-sighted mode says them. */
import { addDays, isoDay, mondayOf, parseLessonDate } from "../../../ui/dates";

const WEEKDAYS = ["dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"];
const MONTHS = ["janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre", "décembre"];

/** "lundi 2 septembre" */
export const spokenDay = (date: Date): string => `${WEEKDAYS[date.getDay()]} ${date.getDate()} ${MONTHS[date.getMonth()]}`;

/** "8h", "8h05" */
export const spokenTime = (date: Date): string =>
  date.getHours() + "h" + (date.getMinutes() === 0 ? "" : String(date.getMinutes()).padStart(2, "0"));

/** "yyyy-mm-dd" of a local day. */
export const dayKey = isoDay;

/** Monday 00:00 of the week `offset` weeks from the one of `today`. */
export const weekMonday = (today: Date, offset: number): Date => addDays(mondayOf(today), 7 * offset);

/** A record's "dd/mm/yyyy HH:MM" date as a local date (null when absent or unreadable). */
export function recordDate(text: string | undefined | null): Date | null {
  if (!text) return null;
  const date = parseLessonDate(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** The first word of a record's date text ("12/09/2026" of "12/09/2026 08:00"). */
export const firstWord = (text: string | undefined | null): string => (text ?? "").trim().split(/\s+/)[0] ?? "";

/** A number as French speech reads it: decimal comma ("13,3"). */
export const spokenNumber = (n: number): string => String(n).replace(".", ",");

/** One decimal with a decimal comma ("13,3"). */
export const oneDecimal = (n: number): string => n.toFixed(1).replace(".", ",");

/** The text of HTML, white space runs made one blank, trimmed. */
export function speechText(html: string | undefined | null): string {
  if (!html) return "";
  const doc = new DOMParser().parseFromString(html, "text/html");
  return (doc.body.textContent ?? "").replace(/\s+/g, " ").trim();
}

/** The text cut to `max` characters, with "..." when it was longer. */
export const cut = (text: string, max: number): string => (text.length > max ? text.slice(0, max) + "..." : text);

/** The parts that are not empty, joined; a part equal to an earlier one is said once. */
export const joinParts = (parts: (string | undefined | null | false)[], separator: string): string => [
  ...new Set(parts.filter((p): p is string => typeof p === "string" && p !== "")),
].join(separator);

/** Items grouped by the local day of their start ("yyyy-mm-dd"). */
export function byStartDay<T extends { startDate: string }>(items: T[]): Map<string, { item: T; start: Date }[]> {
  const days = new Map<string, { item: T; start: Date }[]>();
  for (const item of items) {
    const start = recordDate(item.startDate);
    if (!start) continue;
    const key = dayKey(start);
    days.set(key, [...(days.get(key) ?? []), { item, start }]);
  }
  for (const list of days.values()) list.sort((a, b) => a.start.getTime() - b.start.getTime());
  return days;
}

export { addDays };

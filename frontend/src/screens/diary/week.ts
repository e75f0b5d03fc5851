/** The diary's school week: Monday to Friday, its label, and where each lesson goes. Pure. */
import { addDays, clockText, dayAndShortMonth, isoDay, mondayOf, parseIsoDay, parseLessonDate, sameDay } from "../../ui/dates";

export { addDays, isoDay, mondayOf, sameDay };

/** The Monday shown first: the week of the address's `date` when valid, else this week. */
export function initialMonday(dateParam: string | null, today: Date): Date {
  return mondayOf(parseIsoDay(dateParam) ?? today);
}

/** "Semaine du 9 mars au 13 mars". */
export const weekLabel = (monday: Date) => `Semaine du ${dayAndShortMonth(monday)} au ${dayAndShortMonth(addDays(monday, 4))}`;

/** "Lundi 10 mars". */
export function dayHeading(day: Date): string {
  const text = day.toLocaleDateString("fr-FR", { weekday: "long", day: "numeric", month: "long" });
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** Lessons placed on Monday to Friday of the week, each day by start time; weekend ones are left out. */
export function placeByDay<T extends { startDate: string }>(monday: Date, items: T[]): { day: Date; items: T[] }[] {
  return [0, 1, 2, 3, 4].map((offset) => {
    const day = addDays(monday, offset);
    const ofDay = items
      .filter((i) => sameDay(parseLessonDate(i.startDate), day))
      .sort((a, b) => parseLessonDate(a.startDate).getTime() - parseLessonDate(b.startDate).getTime());
    return { day, items: ofDay };
  });
}

/** "08:00 - 09:00". */
export const hoursRange = (start: string, end: string) => `${clockText(parseLessonDate(start))} - ${clockText(parseLessonDate(end))}`;

/**
 * How a lesson is written and linked on every screen: its time range ("08:30 - 09:25") and the
 * attendance shortcut that the timetable's "Appel" button and the overview's "Faire l'appel"
 * both open, with the class diary link of the popover's "Voir tout".
 */
import { clockText, isoDay } from "./dates";

/** Start and end joined by a spaced hyphen: 08:30 - 09:25. */
export const timeRange = (start: Date, end: Date) => `${clockText(start)} - ${clockText(end)}`;

export interface LinkedLesson {
  subject?: { name?: string } | null;
  groupNames?: string[];
}

/** /appel?date=…&subject=…&class=…&time=…, each value URL-encoded. */
export function attendanceLink(lesson: LinkedLesson, start: Date, end: Date): string {
  const params = [
    ["date", isoDay(start)],
    ["subject", lesson.subject?.name ?? ""],
    ["class", (lesson.groupNames ?? []).join(", ")],
    ["time", timeRange(start, end)],
  ];
  return "/appel?" + params.map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join("&");
}

/** /cahier-de-textes?date=…&courseId=…&edit=true */
export const diaryLink = (lessonId: string, day: Date) =>
  `/cahier-de-textes?date=${encodeURIComponent(isoDay(day))}&courseId=${encodeURIComponent(lessonId)}&edit=true`;

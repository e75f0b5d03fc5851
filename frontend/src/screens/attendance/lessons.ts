/** The day's lessons of the roll call, from the week's timetable items. Pure. */
import { clockText, isoDay, mondayOf, parseIsoDay, parseLessonDate, sameDay } from "../../ui/dates";
import type { AppelStatus, RollCallLesson } from "./types";

/** A timetable item as the roll call reads it (lessons, outings and detentions). */
export interface TimetableItemLike {
  id?: string;
  is?: string;
  startDate: string;
  endDate: string;
  canceled?: boolean;
  subject?: { name?: string };
  groupNames?: string[];
  classrooms?: string[];
}

export { isoDay, mondayOf, parseIsoDay, parseLessonDate, sameDay };

const startOfDay = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate());

/** The items of a `fetchTimetable` reply: its `classes`, or the reply itself when a list. */
export function itemsOf(reply: unknown): TimetableItemLike[] {
  if (Array.isArray(reply)) return reply as TimetableItemLike[];
  const classes = (reply as { classes?: unknown } | null)?.classes;
  return Array.isArray(classes) ? (classes as TimetableItemLike[]) : [];
}

const hhmm = (text: string) => clockText(parseLessonDate(text));

/** "08:00 - 09:00", as on the lesson tabs and in the `time` address parameter. */
export const timeRange = (lesson: Pick<RollCallLesson, "startTime" | "endTime">) =>
  `${hhmm(lesson.startTime)} - ${hhmm(lesson.endTime)}`;
export const startHour = (lesson: Pick<RollCallLesson, "startTime">) => hhmm(lesson.startTime);

/**
 * The day's lessons (not cancelled), by start time, with their roll-call status: "pending" when
 * the companion lists it, else "done" once started.
 */
export function dayLessons(
  items: TimetableItemLike[],
  day: Date,
  now: Date,
  pendingIds: ReadonlySet<string> = new Set(),
): RollCallLesson[] {
  const ofDay = items
    .filter((i) => !i.canceled && sameDay(parseLessonDate(i.startDate), day))
    .sort((a, b) => parseLessonDate(a.startDate).getTime() - parseLessonDate(b.startDate).getTime());
  return ofDay.map((item, index) => {
    const lesson: RollCallLesson = {
      id: item.id ? String(item.id) : String(index),
      subject: item.subject?.name ?? "",
      className: (item.groupNames ?? []).join(", "),
      startTime: item.startDate,
      endTime: item.endDate,
    };
    const room = (item.classrooms ?? []).join(", ");
    if (room) lesson.room = room;
    const status = statusOf(lesson, now, pendingIds);
    if (status) lesson.appelStatus = status;
    return lesson;
  });
}

function statusOf(lesson: RollCallLesson, now: Date, pendingIds: ReadonlySet<string>): AppelStatus | undefined {
  if (pendingIds.has(lesson.id)) return "pending";
  return hasStarted(lesson, now) ? "done" : undefined;
}

export const hasStarted = (lesson: Pick<RollCallLesson, "startTime">, now: Date) =>
  parseLessonDate(lesson.startTime).getTime() <= now.getTime();

export const isDone = (status: AppelStatus | undefined) => status === "done" || status === "validated";

/** Address parameters that name a lesson (first day load only). */
export interface LessonLink {
  subject?: string | null;
  class?: string | null;
  time?: string | null;
}

/** The first lesson matching every given parameter, else the first lesson. */
export function pickLesson(lessons: RollCallLesson[], link?: LessonLink): RollCallLesson | undefined {
  if (link && (link.subject || link.class || link.time)) {
    const match = lessons.find(
      (l) =>
        (!link.subject || l.subject === link.subject) &&
        (!link.class || l.className === link.class) &&
        (!link.time || timeRange(l) === link.time),
    );
    if (match) return match;
  }
  return lessons[0];
}

/** Days of the week that hold a lesson (not cancelled), as day starts. */
function lessonDays(items: TimetableItemLike[]): Date[] {
  return items
    .filter((i) => !i.canceled)
    .map((i) => startOfDay(parseLessonDate(i.startDate)))
    .filter((d) => !Number.isNaN(d.getTime()));
}

/** The latest day before `day` with a lesson, within the loaded week. */
export function previousLessonDay(items: TimetableItemLike[], day: Date): Date | undefined {
  const start = startOfDay(day).getTime();
  return lessonDays(items)
    .filter((d) => d.getTime() < start)
    .sort((a, b) => b.getTime() - a.getTime())[0];
}

/** The earliest day after `day` with a lesson, never after today. */
export function nextLessonDay(items: TimetableItemLike[], day: Date, today: Date): Date | undefined {
  const start = startOfDay(day).getTime();
  const last = startOfDay(today).getTime();
  return lessonDays(items)
    .filter((d) => d.getTime() > start && d.getTime() <= last)
    .sort((a, b) => a.getTime() - b.getTime())[0];
}

/** What to show when the sheet cannot be read: the plain class list, or an error without a class. */
export type SheetFallback = { kind: "classList"; classKey: string } | { kind: "error"; message: string };

export function sheetFallback(lesson: Pick<RollCallLesson, "className">): SheetFallback {
  if (!lesson.className) return { kind: "error", message: "Impossible de charger la feuille d'appel" };
  return { kind: "classList", classKey: lesson.className };
}

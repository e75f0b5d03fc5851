import { describe, expect, it } from "vitest";
import {
  dayLessons,
  nextLessonDay,
  parseIsoDay,
  pickLesson,
  previousLessonDay,
  sheetFallback,
  timeRange,
  type TimetableItemLike,
} from "./lessons";

const item = (id: string, start: string, end: string, extra: Partial<TimetableItemLike> = {}): TimetableItemLike => ({
  id,
  is: "lesson",
  startDate: start,
  endDate: end,
  subject: { name: "Mathématiques" },
  groupNames: ["4B"],
  classrooms: ["S101"],
  ...extra,
});
// Week of Monday 9 March 2026.
const WEEK = [
  item("L3", "09/03/2026 10:00", "09/03/2026 11:00", { subject: { name: "Physique" } }),
  item("L1", "09/03/2026 08:00", "09/03/2026 09:00"),
  item("L2", "09/03/2026 09:00", "09/03/2026 10:00", { canceled: true }),
  item("L4", "10/03/2026 14:00", "10/03/2026 15:00", { groupNames: [], classrooms: [] }),
  item("L5", "12/03/2026 08:00", "12/03/2026 09:00"),
];
const day = (d: number, h = 0, m = 0) => new Date(2026, 2, d, h, m);

describe("the day's lessons", () => {
  it("leaves out cancelled lessons, sorts by start and marks started ones done", () => {
    const lessons = dayLessons(WEEK, day(9), day(9, 9, 30));
    expect(lessons.map((l) => [l.id, l.appelStatus, timeRange(l)])).toEqual([
      ["L1", "done", "08:00 - 09:00"],
      ["L3", undefined, "10:00 - 11:00"],
    ]);
    expect(lessons[0]).toMatchObject({ subject: "Mathématiques", className: "4B", room: "S101" });
  });

  it("a lesson on the companion's pending list is pending; no room is no room", () => {
    const [l4] = dayLessons(WEEK, day(10), day(11), new Set(["L4"]));
    expect(l4.appelStatus).toBe("pending");
    expect(l4.room).toBeUndefined();
    expect(l4.className).toBe("");
  });

  it("the address names a lesson by subject, class and time, else the first one", () => {
    const lessons = dayLessons(WEEK, day(9), day(20));
    expect(pickLesson(lessons, { subject: "Physique", class: "4B", time: "10:00 - 11:00" })?.id).toBe("L3");
    expect(pickLesson(lessons, { subject: "Physique", time: "08:00 - 09:00" })?.id).toBe("L1");
    expect(pickLesson(lessons, {})?.id).toBe("L1");
    expect(pickLesson([], {})).toBeUndefined();
  });
});

describe("day navigation within the week", () => {
  it("on Monday there is no previous day; the next day never passes today", () => {
    expect(previousLessonDay(WEEK, day(9))).toBeUndefined();
    expect(previousLessonDay(WEEK, day(12))).toEqual(day(10));
    expect(nextLessonDay(WEEK, day(9), day(11))).toEqual(day(10));
    expect(nextLessonDay(WEEK, day(10), day(11))).toBeUndefined();
    expect(nextLessonDay(WEEK, day(10), day(13))).toEqual(day(12));
  });

  it("reads only valid calendar days from the address", () => {
    expect(parseIsoDay("2026-03-09")).toEqual(day(9));
    expect(parseIsoDay("2026-02-30")).toBeUndefined();
    expect(parseIsoDay("09/03/2026")).toBeUndefined();
  });
});

describe("when the sheet cannot be read", () => {
  it("falls back to the class list, or to an error for a lesson without a class", () => {
    expect(sheetFallback({ className: "4B, 4B Latin" })).toEqual({ kind: "classList", classKey: "4B, 4B Latin" });
    expect(sheetFallback({ className: "" })).toEqual({ kind: "error", message: "Impossible de charger la feuille d'appel" });
  });
});

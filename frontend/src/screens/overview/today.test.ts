import { describe, expect, it } from "vitest";
import { dayMonth, headlineLesson, longDay, newestFirst, pendingDay, shortDay, todaysLessons } from "./today";

const at = (h: number, m = 0, day = 5) => new Date(2026, 0, day, h, m); // Monday 5 January 2026

describe("headline lesson", () => {
  const lessons = [
    { id: "b", start: at(10), end: at(11), canceled: true },
    { id: "c", start: at(11), end: at(12) },
    { id: "a", start: at(8), end: at(10) },
    { id: "tomorrow", start: at(9, 0, 6), end: at(10, 0, 6) },
  ];

  it("at 10:15 the canceled lesson does not count and the 11:00 one is next", () => {
    const today = todaysLessons(lessons, at(10, 15));
    expect(today.map((l) => l.id)).toEqual(["a", "b", "c"]);
    expect(headlineLesson(today, at(10, 15))).toEqual({ lesson: lessons[1], underWay: false });
  });

  it("shows the lesson under way, and nothing once the day is over", () => {
    const today = todaysLessons(lessons, at(9));
    expect(headlineLesson(today, at(9))).toEqual({ lesson: lessons[2], underWay: true });
    expect(headlineLesson(today, at(11, 59))?.lesson.id).toBe("c");
    expect(headlineLesson(today, at(12))).toBeNull();
  });
});

describe("dates of the cards", () => {
  it("writes today under the timeline's title", () => {
    expect(longDay(at(8))).toBe("Lundi 5 janvier");
    expect(longDay(new Date(2026, 1, 1))).toBe("Dimanche 1 février");
  });

  it("writes the short day of a pending item and the day it opens", () => {
    expect(shortDay("05/01/2026 08:00")).toBe("Lun. 5");
    expect(shortDay("01/02/2026")).toBe("Dim. 1");
    expect(shortDay("2026-01-05")).toBe("");
    expect(pendingDay("09/03/2026 10:00", at(8))).toBe("2026-03-09");
    expect(pendingDay("lundi", at(8))).toBe("2026-01-05");
  });

  it("writes a discussion's date as dd/mm", () => {
    expect(dayMonth("12/03/2024 08:00")).toBe("12/03");
    expect(dayMonth(undefined)).toBe("");
  });

  it("sorts discussions newest first, one without a date keeping its place", () => {
    const parse = (t: string) => {
      const [d, m, y] = t.split("/").map(Number);
      return new Date(y, m - 1, d);
    };
    const items = [{ id: 1, date: "01/01/2026" }, { id: 2, date: "03/01/2026" }, { id: 3, date: "02/01/2026" }];
    expect(newestFirst(items, parse).map((i) => i.id)).toEqual([2, 3, 1]);
    expect(newestFirst([{ id: 1, date: "01/01/2026" }, { id: 2 }], parse).map((i) => i.id)).toEqual([1, 2]);
  });
});

import { describe, expect, it } from "vitest";
import { addDays, isoDay, lessonDateText, mondayOf, parseIsoDay, parseLessonDate, sameDay } from "./dates";

describe("lesson date rule", () => {
  it.each([
    ["05/01/2026 08:30", new Date(2026, 0, 5, 8, 30)],
    ["31/12/2025 23:59", new Date(2025, 11, 31, 23, 59)],
    ["2026-01-05T08:30:00", new Date(2026, 0, 5, 8, 30)],
  ])("%s", (text, expected) => {
    expect(parseLessonDate(text).getTime()).toBe(expected.getTime());
  });

  it("gives an invalid date for text it cannot read", () => {
    expect(Number.isNaN(parseLessonDate("lundi").getTime())).toBe(true);
  });

  it("writes back what it reads", () => {
    expect(lessonDateText(parseLessonDate("09/03/2026 14:05"))).toBe("09/03/2026 14:05");
  });
});

describe("weeks", () => {
  it.each([
    ["Monday", new Date(2026, 2, 9, 10), "2026-03-09"],
    ["Wednesday", new Date(2026, 2, 11), "2026-03-09"],
    ["Sunday (day 7)", new Date(2026, 2, 15, 23, 0), "2026-03-09"],
    ["across a month", new Date(2026, 2, 1), "2026-02-23"],
    ["across a year", new Date(2026, 0, 1), "2025-12-29"],
  ])("the Monday of a %s", (_, date, monday) => {
    expect(isoDay(mondayOf(date))).toBe(monday);
    expect(mondayOf(date).getHours()).toBe(0);
  });

  it("moves by days across a daylight-saving change", () => {
    // Europe/Paris switches to summer time on 29 March 2026.
    const monday = new Date(2026, 2, 23);
    expect(isoDay(addDays(monday, 7))).toBe("2026-03-30");
    expect(sameDay(addDays(monday, 7), new Date(2026, 2, 30, 12))).toBe(true);
  });
});

describe("address days", () => {
  it.each([
    ["2026-03-09", new Date(2026, 2, 9)],
    ["2026-02-30", undefined],
    ["09/03/2026", undefined],
    [null, undefined],
  ])("%s reads as %s", (text, day) => expect(parseIsoDay(text)).toEqual(day));
});

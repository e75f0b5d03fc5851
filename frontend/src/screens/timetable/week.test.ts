import { describe, expect, it } from "vitest";
import {
  canEditDiary,
  canTakeRollCall,
  currentTimeLine,
  durationText,
  HOUR_LABELS,
  isCurrentLesson,
  isWorkable,
  lessonBox,
  openingPoint,
  placeWeek,
  popoverPosition,
  statusPill,
  weekLabel,
} from "./week";

const at = (day: number, h: number, m = 0) => new Date(2026, 0, day, h, m); // January 2026, Monday 5

describe("weeks", () => {
  it("labels a week across a year end", () => {
    expect(weekLabel(new Date(2025, 11, 29))).toBe("Semaine du 29 déc. au 2 janv.");
    expect(weekLabel(new Date(2026, 0, 5))).toBe("Semaine du 5 janv. au 9 janv.");
  });
});

describe("placement", () => {
  it("places a lesson by its start and length over 08:00-18:30", () => {
    expect(lessonBox(at(5, 8), at(5, 18, 30))).toEqual({ top: 0, height: 100 });
    const early = lessonBox(at(5, 7), at(5, 8));
    expect(early.top).toBeCloseTo((-60 / 630) * 100);
    expect(early.height).toBeCloseTo((60 / 630) * 100);
    expect(HOUR_LABELS[0]).toEqual({ label: "08h", top: 0 });
    expect(HOUR_LABELS[10].label).toBe("18h");
    expect(HOUR_LABELS[10].top).toBeCloseTo((600 / 630) * 100);
  });

  it("puts lessons in weekday columns sorted by start, without Saturday", () => {
    const lesson = (id: string, start: Date) => ({ item: id, start, end: start });
    const columns = placeWeek([
      lesson("wed-late", at(7, 14)),
      lesson("sat", at(10, 9)),
      lesson("mon", at(5, 8)),
      lesson("wed-early", at(7, 8)),
      lesson("fri", at(9, 17)),
    ]);
    expect(columns.map((c) => c.map((p) => p.item))).toEqual([["mon"], [], ["wed-early", "wed-late"], [], ["fri"]]);
  });

  it("marks the lesson under way only in the current week and never a canceled one", () => {
    const p = { start: at(7, 10), end: at(7, 11) };
    expect(isCurrentLesson(p, at(7, 10), true)).toBe(true);
    expect(isCurrentLesson(p, at(7, 11), true)).toBe(false);
    expect(isCurrentLesson(p, at(7, 10, 30), false)).toBe(false);
    expect(isCurrentLesson({ ...p, canceled: true }, at(7, 10, 30), true)).toBe(false);
  });

  it("draws the current-time line on today's column within the hours of the current week", () => {
    const monday = new Date(2026, 0, 5);
    expect(currentTimeLine(monday, at(7, 13, 15))).toEqual({ column: 2, top: ((315 / 630) * 100) });
    expect(currentTimeLine(monday, at(7, 7, 59))).toBeNull();
    expect(currentTimeLine(monday, at(7, 18, 31))).toBeNull();
    expect(currentTimeLine(monday, at(10, 10))).toBeNull(); // Saturday
    expect(currentTimeLine(monday, at(14, 10))).toBeNull(); // another week
  });
});

describe("lesson texts", () => {
  it("shortens a replacement and keeps other statuses", () => {
    expect(statusPill("Remplacement de M. PETIT")).toBe("Rempl.");
    expect(statusPill("REMPLACEMENT")).toBe("Rempl.");
    expect(statusPill("Changement de salle")).toBe("Changement de salle");
  });

  it("writes a duration as hours and two-digit minutes", () => {
    expect(durationText(at(5, 8), at(5, 9))).toBe("1h00");
    expect(durationText(at(5, 8), at(5, 8, 55))).toBe("0h55");
  });
});

describe("lesson popover", () => {
  const now = at(7, 12);
  it.each([
    ["an ordinary lesson that started", {}, at(7, 10), true, true],
    ["a lesson in the future", {}, at(7, 14), false, true],
    ["a canceled lesson", { canceled: true }, at(7, 10), false, false],
    ["an exempted lesson", { exempted: true }, at(7, 10), false, false],
    ["a test", { test: true }, at(7, 10), false, true],
    ["a cancelling status", { status: "Cours ANNULÉ" }, at(7, 10), false, false],
    ["a teacher absent", { status: "Professeur absent" }, at(7, 10), false, false],
    ["a removed lesson", { status: "Cours supprimé" }, at(7, 10), false, false],
    ["a replacement", { status: "Remplacement" }, at(7, 10), true, true],
    ["kind 1", { kind: 1 }, at(7, 10), false, false],
    ["kind 3", { kind: 3 }, at(7, 10), false, false],
    ["kind 4", { kind: 4 }, at(7, 10), false, false],
    ["kind 2", { kind: 2 }, at(7, 10), true, true],
  ])("%s: Appel %s / Cahier %s", (_name, lesson, start, appel, cahier) => {
    expect(canTakeRollCall(lesson, start, now)).toBe(appel);
    expect(canEditDiary(lesson)).toBe(cahier);
    expect(isWorkable(lesson)).toBe(cahier);
  });

  it("keeps the panel inside the window", () => {
    const view = { width: 1280, height: 800 };
    expect(popoverPosition({ x: 600, y: 200 }, 300, view)).toEqual({ left: 440, top: 208 });
    expect(popoverPosition({ x: 20, y: 200 }, 300, view).left).toBe(8);
    expect(popoverPosition({ x: 1270, y: 200 }, 300, view).left).toBe(1280 - 328);
    expect(popoverPosition({ x: 600, y: 700 }, 300, view).top).toBe(800 - 300 - 8);
    expect(popoverPosition({ x: 600, y: 700 }, 900, view).top).toBe(8);
    expect(popoverPosition({ x: 100, y: 10 }, 100, { width: 300, height: 400 })).toEqual({ left: 8, top: 18 });
  });

  it("opens at the pointer, or under the lesson's block when opened from the keyboard", () => {
    const block = { getBoundingClientRect: () => ({ left: 100, width: 80, bottom: 260 }) } as unknown as Element;
    expect(openingPoint({ detail: 1, clientX: 130, clientY: 240, currentTarget: block })).toEqual({ x: 130, y: 240 });
    expect(openingPoint({ detail: 0, clientX: 0, clientY: 0, currentTarget: block })).toEqual({ x: 140, y: 260 });
  });
});

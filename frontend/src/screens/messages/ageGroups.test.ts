import { describe, expect, it } from "vitest";
import { ageGroupOf, groupByAge } from "./ageGroups";

// Wednesday 16 December 2026, 00:05 local time: just after midnight.
const now = new Date(2026, 11, 16, 0, 5);
const at = (d: number, h = 0, m = 0, s = 0, ms = 0) => new Date(2026, 11, d, h, m, s, ms);

describe("ageGroupOf", () => {
  it.each([
    ["today at midnight exactly", at(16), "today"],
    ["later today (a future time label)", at(16, 23, 59), "today"],
    ["one millisecond before midnight", at(15, 23, 59, 59, 999), "week"],
    ["yesterday 18:00", at(15, 18), "week"],
    ["seven days before today's midnight", at(9), "week"],
    ["just before that bound", at(8, 23, 59, 59, 999), "older"],
    ["eight days ago", at(8, 12), "older"],
    ["no date", null, "older"],
    ["an unreadable date", new Date("n'importe quoi"), "older"],
  ] as const)("%s", (_name, date, group) => {
    expect(ageGroupOf(date, now)).toBe(group);
  });

  it("counts calendar days across a daylight saving change", () => {
    // 31 March 2026, 00:30: the clocks went forward on the 29th; the 24th 00:00 is still "week".
    const spring = new Date(2026, 2, 31, 0, 30);
    expect(ageGroupOf(new Date(2026, 2, 24), spring)).toBe("week");
    expect(ageGroupOf(new Date(2026, 2, 23, 23, 59), spring)).toBe("older");
  });
});

describe("groupByAge", () => {
  it("keeps the fixed order of headings and the list order inside each, dropping empty groups", () => {
    const items = [
      { name: "ancienne", date: at(1) },
      { name: "hier", date: at(15, 9) },
      { name: "ce matin", date: at(16, 0, 1) },
      { name: "sans date", date: null },
      { name: "avant-hier", date: at(14) },
    ];
    const groups = groupByAge(items, (i) => i.date, now);
    expect(groups.map((g) => [g.heading, g.items.map((i) => i.name)])).toEqual([
      ["Aujourd'hui", ["ce matin"]],
      ["Cette semaine", ["hier", "avant-hier"]],
      ["Plus ancien", ["ancienne", "sans date"]],
    ]);
    expect(groupByAge(items.slice(0, 1), (i) => i.date, now).map((g) => g.group)).toEqual(["older"]);
  });
});

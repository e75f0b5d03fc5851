import { describe, expect, it } from "vitest";
import { findClassById, findEntityByName, resolvePeriod } from "./lookups";

const classes = (...names: string[]) => names.map((name, i) => ({ id: "c" + i, name, kind: 1 }));

describe("findEntityByName", () => {
  it.each([
    [["4", "4B1", "4B"], "4B", "4B"],
    [["4", "4B1"], "4B", "4B1"],
    [["4B1", "4"], "4b", "4B1"],
    [["4"], "4B", "4"],
    [["3 A"], "3A", "3 A"],
    [["6A"], "5B", undefined],
  ])("%j, %j → %j", (names, wanted, expected) => {
    expect(findEntityByName(classes(...names), wanted)?.name).toBe(expected);
  });

  it("reads Pronote's own form too", () => {
    expect(findEntityByName([{ N: "1", L: "Mathématiques" }], "mathématiques")?.N).toBe("1");
    expect(findClassById([{ N: "1", L: "6A" }, { id: "2", name: "6B" }], "2")?.name).toBe("6B");
  });
});

describe("resolvePeriod", () => {
  const terms = [
    { name: "Trimestre 1", start: "2025-09-01T00:00:00.000Z", end: "2025-11-30T23:00:00.000Z" },
    { name: "Trimestre 2", start: "2025-12-01T00:00:00.000Z", end: "2026-03-01T23:00:00.000Z" },
    { name: "Trimestre 3", start: "2026-03-02T00:00:00.000Z", end: "2026-07-04T22:00:00.000Z" },
  ];
  it.each([
    ["trimestre 2", "2025-10-01", "Trimestre 2"],
    [undefined, "2025-10-01", "Trimestre 1"],
    [undefined, "2026-07-15", "Trimestre 3"],
    [undefined, "2025-08-15", "Trimestre 1"],
    ["Semestre 1", "2026-01-10", "Trimestre 2"],
  ])("%j on %s → %s", (name, day, expected) => {
    expect(resolvePeriod(terms, name, new Date(day + "T12:00:00Z"))?.name).toBe(expected);
  });
});

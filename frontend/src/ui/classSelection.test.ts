import { describe, expect, it } from "vitest";
import { readMemory, resolveClass, wantedClassId, wantedPeriod } from "./classSelection";

const classes = [
  { id: "1#C4B", name: "4B", kind: 1 },
  { id: "1#C3A", name: "3A", kind: 1 },
  { id: "1#C5C", name: "5C", kind: 1 },
];

describe("starting class and period", () => {
  it("takes the address's identifier before the remembered one", () => {
    expect(wantedClassId({ classId: "1#C3A" }, { classId: "1#C5C" })).toBe("1#C3A");
    expect(wantedClassId({}, { classId: "1#C5C" })).toBe("1#C5C");
  });

  it.each([
    ["a known identifier", "1#C3A", {}, {}, { id: "1#C3A", remember: false }],
    // /grades?class=4B while 5C is remembered by name: the remembered name is tried first
    ["the remembered name, any case", "gone", { className: "5c" }, { className: "4B" }, { id: "1#C5C", remember: true }],
    ["the address's name without a remembered one", undefined, {}, { className: "3a" }, { id: "1#C3A", remember: true }],
    ["one name only: a remembered name that matches nothing", undefined, { className: "2D" }, { className: "3A" }, { id: "1#C4B", remember: false }],
    ["the first class", undefined, {}, {}, { id: "1#C4B", remember: false }],
  ])("resolves %s", (_what, wanted, memory, address, expected) =>
    expect(resolveClass(classes, wanted, memory, address)).toEqual(expected),
  );

  it("has no class in an empty list", () => expect(resolveClass([], "1#C4B", {}, {})).toBeNull());

  it("takes the address's period, else the remembered one", () => {
    expect(wantedPeriod({ period: "Trimestre 2" }, { period: "Trimestre 1" })).toBe("Trimestre 2");
    expect(wantedPeriod({}, { period: "Trimestre 1" })).toBe("Trimestre 1");
  });

  it("reads the remembered record leniently", () =>
    expect(readMemory({ classId: "1#C4B", className: 4, period: "" })).toEqual({
      classId: "1#C4B",
      className: undefined,
      period: undefined,
    }));
});

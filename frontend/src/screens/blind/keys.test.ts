import { describe, expect, it } from "vitest";
import { keyAction, type KeyPress } from "./keys";

describe("key table", () => {
  it.each<[KeyPress, ReturnType<typeof keyAction>]>([
    [{ key: "1" }, { kind: "jump", index: 0 }],
    [{ key: "9" }, { kind: "jump", index: 8 }],
    [{ key: "0" }, { kind: "jump", index: 9 }],
    [{ key: "ArrowLeft" }, { kind: "prev" }],
    [{ key: "ArrowRight" }, { kind: "next" }],
    [{ key: "ArrowDown" }, { kind: "enter" }],
    [{ key: "Enter" }, { kind: "enter" }],
    [{ key: "ArrowUp" }, { kind: "back" }],
    [{ key: "Escape" }, { kind: "back" }],
    [{ key: "Backspace" }, { kind: "back" }],
    [{ key: " " }, { kind: "details" }],
    [{ key: "Home" }, { kind: "first" }],
    [{ key: "End" }, { kind: "last" }],
    [{ key: "+" }, { kind: "nextWeek" }],
    [{ key: "PageDown" }, { kind: "nextWeek" }],
    [{ key: "-" }, { kind: "prevWeek" }],
    [{ key: "PageUp" }, { kind: "prevWeek" }],
    [{ key: "e" }, { kind: "spell" }],
    [{ key: "E" }, { kind: "spell" }],
    [{ key: "h" }, { kind: "help" }],
    [{ key: "?" }, { kind: "help" }],
    [{ key: "F1" }, { kind: "help" }],
    [{ key: "R" }, { kind: "repeat" }],
    [{ key: "d" }, { kind: "reserved" }],
    [{ key: "m" }, { kind: "type", char: "m" }],
    [{ key: "é" }, { kind: "type", char: "é" }],
    [{ key: "Tab" }, null],
    [{ key: "Shift" }, null],
  ])("%o", (press, action) => {
    expect(keyAction(press)).toEqual(action);
  });

  it("leaves digits, letters, help and the type-ahead alone with Control, Alt or Meta, not the moves", () => {
    for (const modifier of ["ctrlKey", "altKey", "metaKey"] as const) {
      for (const key of ["1", "0", "e", "h", "?", "F1", "r", "d", "m"]) expect(keyAction({ key, [modifier]: true })).toBeNull();
      expect(keyAction({ key: "ArrowRight", [modifier]: true })).toEqual({ kind: "next" });
    }
  });
});

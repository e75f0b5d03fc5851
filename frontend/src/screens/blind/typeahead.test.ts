import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TypeAhead } from "./typeahead";

describe("type-ahead", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("searches 800 ms after the last character with everything typed, then starts afresh", () => {
    const searched: string[] = [];
    const typing = new TypeAhead((text) => searched.push(text));
    typing.add("m");
    vi.advanceTimersByTime(700);
    typing.add("a");
    vi.advanceTimersByTime(799);
    expect(searched).toEqual([]);
    expect(typing.current).toBe("ma");
    vi.advanceTimersByTime(1);
    expect(searched).toEqual(["ma"]);
    expect(typing.current).toBe("");
    typing.add("f");
    vi.advanceTimersByTime(800);
    expect(searched).toEqual(["ma", "f"]);
  });

  it("forgets the text when cleared by another key", () => {
    const searched: string[] = [];
    const shown: string[] = [];
    const typing = new TypeAhead((text) => searched.push(text), (text) => shown.push(text));
    typing.add("x");
    typing.clear();
    vi.advanceTimersByTime(2000);
    expect(searched).toEqual([]);
    expect(shown).toEqual(["x", ""]);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { render, type Rendered } from "../core/testing/render";
import { WeekPicker } from "./WeekPicker";
import { highlightedChip, monthGrid, monthLabel, termChips, termOf } from "./weekPicker";

const day = (d: Date | null) => (d ? d.getDate() : 0);

describe("month grid", () => {
  it("starts on Monday and pads both ends", () => {
    // March 2026 starts on a Sunday and ends on a Tuesday.
    const weeks = monthGrid(2026, 2);
    expect(weeks.map((w) => w.map(day))).toEqual([
      [0, 0, 0, 0, 0, 0, 1],
      [2, 3, 4, 5, 6, 7, 8],
      [9, 10, 11, 12, 13, 14, 15],
      [16, 17, 18, 19, 20, 21, 22],
      [23, 24, 25, 26, 27, 28, 29],
      [30, 31, 0, 0, 0, 0, 0],
    ]);
  });

  it("has no padding for a month that starts on Monday and ends on Sunday", () => {
    expect(monthGrid(2021, 1).map((w) => w.map(day))[0]).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(monthGrid(2021, 1)).toHaveLength(4);
  });

  it("names the month in French with a capital", () => {
    expect(monthLabel(2026, 0)).toBe("Janvier 2026");
    expect(monthLabel(2025, 7)).toBe("Août 2025");
  });
});

describe("term chips", () => {
  const periods = [
    { name: "Trimestre 1", start: "2025-09-01T00:00:00.000", end: "2025-11-30T00:00:00.000" },
    { name: "Année", start: "2025-09-01T00:00:00.000", end: "2026-07-04T00:00:00.000" },
    { name: "trimestre  2", start: "2025-12-01T00:00:00.000", end: "2026-02-28T00:00:00.000" },
    { name: "Semestre2", start: "2026-03-01T00:00:00.000", end: "2026-07-04T00:00:00.000" },
    { name: "Brevet blanc", start: "2026-01-10T00:00:00.000", end: "2026-01-11T00:00:00.000" },
  ];
  const chips = termChips(periods);

  it("keeps terms and semesters only, labelled by letter and number", () => {
    expect(chips.map((c) => [c.label, c.index])).toEqual([
      ["T1", 0],
      ["T2", 1],
      ["S2", 2],
    ]);
  });

  it("runs from 00:00 of the first day to the end of the last day", () => {
    expect(termOf(new Date(2025, 10, 30, 23, 59), chips)?.label).toBe("T1");
    expect(termOf(new Date(2025, 11, 1, 0, 0), chips)?.label).toBe("T2");
    expect(termOf(new Date(2025, 7, 31), chips)).toBeUndefined();
  });

  it("highlights the last term that overlaps the month", () => {
    expect(highlightedChip(chips, 2025, 10)?.label).toBe("T1");
    expect(highlightedChip(chips, 2025, 11)?.label).toBe("T2");
    expect(highlightedChip(chips, 2026, 1)?.label).toBe("T2");
    expect(highlightedChip(chips, 2026, 2)?.label).toBe("S2");
    expect(highlightedChip(chips, 2026, 7)).toBeUndefined();
  });
});

describe("week picker", () => {
  let view: Rendered | undefined;
  afterEach(() => {
    view?.unmount();
    view = undefined;
    vi.useRealTimers();
  });

  const panel = () => document.querySelector("[role=dialog][aria-label='Choisir une semaine']");
  const dayButton = (label: string) => document.querySelector<HTMLButtonElement>(`[aria-label='${label}']`)!;

  it("shows the selected week's month and gives the Monday of the picked day", () => {
    const onSelect = vi.fn();
    view = render(<WeekPicker selectedMonday={new Date(2026, 2, 9)} periods={[]} onSelect={onSelect} />);
    act(() => view!.container.querySelector("button")!.click());
    expect(panel()?.textContent).toContain("Mars 2026");
    expect(document.querySelectorAll("[data-in-week=true]")).toHaveLength(7);
    act(() => dayButton("jeudi 19 mars 2026").click());
    expect(onSelect).toHaveBeenCalledWith(new Date(2026, 2, 16));
    expect(panel()).toBeNull();
  });

  it("closes on Escape and on a press outside, which does not reopen it", () => {
    vi.useFakeTimers();
    view = render(<WeekPicker selectedMonday={new Date(2026, 2, 9)} periods={[]} onSelect={() => {}} />);
    const button = view.container.querySelector("button")!;
    act(() => button.click());
    act(() => {
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    expect(panel()).toBeNull();
    vi.advanceTimersByTime(300);

    act(() => button.click());
    // A press on the button itself, outside the panel: closes, and the click that follows is ignored.
    act(() => {
      button.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
      button.click();
    });
    expect(panel()).toBeNull();
    vi.advanceTimersByTime(300);
    act(() => button.click());
    expect(panel()).not.toBeNull();
  });
});

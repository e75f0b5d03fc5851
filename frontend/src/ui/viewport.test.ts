import { afterEach, describe, expect, it } from "vitest";
import { popoverPosition } from "../screens/attendance/ReportPopover";
import { BOTTOM_BAR_ATTRIBUTE, clearViewport } from "./viewport";

afterEach(() => {
  document.body.innerHTML = "";
});

/** A bottom bar whose top edge is at `top` (drawn: it has boxes), or hidden (no boxes). */
function bar(top: number | null) {
  const nav = document.createElement("nav");
  nav.setAttribute(BOTTOM_BAR_ATTRIBUTE, "");
  nav.getClientRects = () => (top === null ? [] : [{}]) as unknown as DOMRectList;
  nav.getBoundingClientRect = () => ({ top: top ?? 0 }) as DOMRect;
  document.body.appendChild(nav);
}

describe("room for floating panels", () => {
  it.each([
    ["no bottom bar", undefined, window.innerHeight],
    ["a hidden bottom bar (wide window)", null, window.innerHeight],
    ["a bottom bar drawn 70 px high", window.innerHeight - 70, window.innerHeight - 70],
  ])("%s", (_name, top, height) => {
    if (top !== undefined) bar(top);
    expect(clearViewport()).toEqual({ width: window.innerWidth, height });
  });

  it("keeps the reports popover above the bottom bar", () => {
    const barTop = window.innerHeight - 80;
    bar(barTop);
    const view = { ...clearViewport(), width: 400 };
    // A student near the bar: the popover goes above the button, its bottom above the bar.
    const low = popoverPosition({ top: barTop - 88, bottom: barTop - 48, right: 380 }, view);
    expect(low.top).toBeLessThan(barTop - 88);
    expect(low.top + low.maxHeight).toBeLessThanOrEqual(barTop);
    // Room under the button: under it, and it scrolls rather than reach the bar.
    const high = popoverPosition({ top: 300, bottom: 340, right: 380 }, view);
    expect(high.top).toBe(346);
    expect(high.top + high.maxHeight).toBeLessThanOrEqual(barTop);
  });
});

import { describe, expect, it } from "vitest";
import { IDLE, swipeEnd, swipeMove, swipeOffset, swipeStart, type SwipeState } from "./swipe";

/** Runs a touch through the moves; returns the final state and the taps given. */
function gesture(moves: [number, number][]) {
  let state: SwipeState = swipeStart(100, 100);
  const taps: string[] = [];
  let prevented = 0;
  for (const [x, y] of moves) {
    const result = swipeMove(state, x, y);
    state = result.state;
    if (result.haptic) taps.push(result.haptic);
    if (result.preventScroll) prevented++;
  }
  return { state, taps, prevented };
}

describe("swipe gesture", () => {
  it.each([
    ["a short move is ignored", [[105, 104]], "pending", null],
    ["a mostly vertical move is a scroll", [[110, 120]], "idle", null],
    ["a move sideways becomes a swipe", [[90, 102]], "swiping", null],
    ["released at 50 px to the left: next", [[90, 100], [50, 100]], "swiping", "left"],
    ["released at 50 px to the right: previous", [[110, 100], [150, 100]], "swiping", "right"],
    ["released under 50 px: nothing", [[110, 100], [149, 100]], "swiping", null],
    ["once swiping, vertical drift does not end it", [[80, 100], [40, 160]], "swiping", "left"],
  ] as [string, [number, number][], string, string | null][])("%s", (_, moves, phase, action) => {
    const { state } = gesture(moves);
    expect(state.phase).toBe(phase);
    expect(swipeEnd(state)).toBe(action);
  });

  it("a move exactly at the slope limit is still horizontal", () => {
    // |dx| / |dy| = 1 / 0.6
    expect(gesture([[110, 106]]).state.phase).toBe("swiping");
  });

  it("follows the finger up to 120 px", () => {
    expect(swipeOffset(gesture([[110, 100], [400, 100]]).state)).toBe(120);
    expect(swipeOffset(gesture([[90, 100], [-200, 100]]).state)).toBe(-120);
    expect(swipeOffset(IDLE)).toBe(0);
  });

  it("taps lightly on reaching 50 px, again only after falling back below", () => {
    const { taps, prevented } = gesture([
      [110, 100],
      [150, 100],
      [170, 100],
      [130, 100],
      [160, 100],
    ]);
    expect(taps).toEqual(["light", "light"]);
    expect(prevented).toBe(5);
  });
});

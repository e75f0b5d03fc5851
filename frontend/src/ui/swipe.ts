/**
 * The horizontal swipe gesture, as a pure state machine (the component is ui/SwipeContainer.tsx):
 * a touch becomes a swipe once it moves 8 px mostly sideways, follows the finger up to 120 px,
 * and triggers its action when released 50 px or more from where it started.
 */

export const SLOP_PX = 8;
export const MAX_OFFSET_PX = 120;
export const TRIGGER_PX = 50;
/** A move steeper than this (|dx| / |dy| below 1 / 0.6) is a vertical scroll. */
const MIN_HORIZONTAL_RATIO = 1 / 0.6;

export type SwipeState =
  | { phase: "idle" }
  | { phase: "pending"; x0: number; y0: number }
  | { phase: "swiping"; x0: number; y0: number; dx: number; armed: boolean };

export const IDLE: SwipeState = { phase: "idle" };

export const swipeStart = (x: number, y: number): SwipeState => ({ phase: "pending", x0: x, y0: y });

export interface MoveResult {
  state: SwipeState;
  /** Native scrolling must be prevented for this move. */
  preventScroll: boolean;
  /** A light tap when the swipe first reaches the trigger distance. */
  haptic?: "light";
}

export function swipeMove(state: SwipeState, x: number, y: number): MoveResult {
  if (state.phase === "idle") return { state, preventScroll: false };
  const dx = x - state.x0;
  const dy = y - state.y0;
  if (state.phase === "pending") {
    if (Math.abs(dx) < SLOP_PX && Math.abs(dy) < SLOP_PX) return { state, preventScroll: false };
    if (dy !== 0 && Math.abs(dx) / Math.abs(dy) < MIN_HORIZONTAL_RATIO) return { state: IDLE, preventScroll: false };
  }
  const reached = Math.abs(dx) >= TRIGGER_PX;
  const wasArmed = state.phase === "swiping" && state.armed;
  return {
    state: { phase: "swiping", x0: state.x0, y0: state.y0, dx, armed: reached },
    preventScroll: true,
    haptic: reached && !wasArmed ? "light" : undefined,
  };
}

/** The action of a release, if any (with a medium tap). */
export function swipeEnd(state: SwipeState): "left" | "right" | null {
  if (state.phase !== "swiping" || Math.abs(state.dx) < TRIGGER_PX) return null;
  return state.dx < 0 ? "left" : "right";
}

/** How far the content follows the finger. */
export function swipeOffset(state: SwipeState): number {
  if (state.phase !== "swiping") return 0;
  return Math.max(-MAX_OFFSET_PX, Math.min(MAX_OFFSET_PX, state.dx));
}

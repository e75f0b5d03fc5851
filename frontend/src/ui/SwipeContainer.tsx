/**
 * Content that follows a horizontal swipe on touch screens: swiping left calls `onLeft` (next),
 * right calls `onRight` (previous). Only where the primary pointer is coarse; elsewhere the
 * content is drawn as it is.
 *
 *   <SwipeContainer onLeft={nextWeek} onRight={previousWeek}>{week}</SwipeContainer>
 */
import { useEffect, useRef, useState, type ReactNode } from "react";
import { haptic } from "./haptics";
import { IDLE, swipeEnd, swipeMove, swipeOffset, swipeStart, type SwipeState } from "./swipe";
import "./ui.css";

/** The entry animation of what replaced the content: "right" after moving forward, "left" after moving back. */
export const slideClass = (slide: "left" | "right" | null | undefined) =>
  slide === "right" ? "kavel-slide-from-right" : slide === "left" ? "kavel-slide-from-left" : "";

/** A touch screen: the primary pointer is coarse. */
export const coarsePointer = () => typeof window.matchMedia === "function" && window.matchMedia("(pointer: coarse)").matches;

export function SwipeContainer({
  onLeft,
  onRight,
  enabled = true,
  children,
  className = "",
}: {
  onLeft: () => void;
  onRight: () => void;
  enabled?: boolean;
  children: ReactNode;
  className?: string;
}) {
  const root = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState(0);
  const [releasing, setReleasing] = useState(false);
  const actions = useRef({ onLeft, onRight });
  actions.current = { onLeft, onRight };
  const active = enabled && coarsePointer();

  useEffect(() => {
    const element = root.current;
    if (!active || !element) return;
    let state: SwipeState = IDLE;
    const reset = () => {
      state = IDLE;
      setReleasing(true);
      setOffset(0);
    };
    const onStart = (event: TouchEvent) => {
      const touch = event.touches[0];
      state = swipeStart(touch.clientX, touch.clientY);
      setReleasing(false);
    };
    const onMove = (event: TouchEvent) => {
      const touch = event.touches[0];
      const result = swipeMove(state, touch.clientX, touch.clientY);
      state = result.state;
      if (result.preventScroll && event.cancelable) event.preventDefault();
      if (result.haptic) haptic(result.haptic);
      setOffset(swipeOffset(state));
    };
    const onEnd = () => {
      const action = swipeEnd(state);
      reset();
      if (action) {
        haptic("medium");
        if (action === "left") actions.current.onLeft();
        else actions.current.onRight();
      }
    };
    element.addEventListener("touchstart", onStart, { passive: true });
    // Not passive: a swipe must stop the page from scrolling.
    element.addEventListener("touchmove", onMove, { passive: false });
    element.addEventListener("touchend", onEnd);
    element.addEventListener("touchcancel", reset);
    return () => {
      element.removeEventListener("touchstart", onStart);
      element.removeEventListener("touchmove", onMove);
      element.removeEventListener("touchend", onEnd);
      element.removeEventListener("touchcancel", reset);
    };
  }, [active]);

  return (
    <div ref={root} className={"relative " + className}>
      {Math.abs(offset) > 20 && (
        <div
          aria-hidden="true"
          className={`pointer-events-none absolute inset-y-0 w-16 ${offset > 0 ? "left-0 bg-gradient-to-r" : "right-0 bg-gradient-to-l"} from-blue-500/[0.12] to-transparent`}
        />
      )}
      <div
        style={{
          transform: offset ? `translateX(${offset}px)` : undefined,
          transition: releasing ? "transform 150ms ease-out" : undefined,
        }}
      >
        {children}
      </div>
    </div>
  );
}

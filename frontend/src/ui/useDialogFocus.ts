/**
 * The focus of a dialog or popover: into it once it is shown (unless something inside already
 * took it), back to where it was when it closes, so that a keyboard user goes on from the
 * control that opened it.
 *
 *   const panel = useRef<HTMLDivElement>(null);
 *   useDialogFocus(panel, { shown: position !== null });
 */
import { useEffect, useRef, useState, type RefObject } from "react";
import { focusableIn } from "./focus";

export interface DialogFocusOptions {
  /** False while the panel is drawn hidden (measured before being placed): the focus waits. */
  shown?: boolean;
  /** What takes the focus on opening (default: the first control, else the panel itself). */
  first?: (panel: HTMLElement) => HTMLElement | undefined;
}

export function useDialogFocus(panel: RefObject<HTMLElement | null>, { shown = true, first }: DialogFocusOptions = {}): void {
  // Read while rendering, before a field inside can take the focus on mounting.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  const firstRef = useRef(first);
  firstRef.current = first;

  useEffect(() => {
    const root = panel.current;
    if (!shown || !root || root.contains(document.activeElement)) return;
    const target = firstRef.current ? firstRef.current(root) : focusableIn(root)[0];
    (target ?? root).focus();
  }, [shown, panel]);

  useEffect(() => {
    const root = panel.current;
    return () => {
      const active = document.activeElement;
      // Closed by a press on another control: the focus stays where that press put it.
      if (active && active !== document.body && !root?.contains(active)) return;
      if (opener && opener.isConnected) opener.focus();
    };
  }, [opener, panel]);
}

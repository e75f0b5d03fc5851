/**
 * The started mode: the keyboard everywhere, and on screen the list view (48rem and wider) or
 * the pad (narrower windows, touch screens).
 */
import { useEffect, useRef } from "react";
import { keyAction } from "./keys";
import { ListView } from "./ListView";
import type { BlindNavigator } from "./navigator";
import { Pad } from "./Pad";
import type { Speaker } from "./speech/speaker";
import { useExplorerActions } from "./useExplorerActions";
import { useAtLeast } from "../../ui/widths";

/** Keys typed into a field, or Enter and Space on a button, are the control's own. */
function ownedByControl(event: KeyboardEvent): boolean {
  const target = event.target instanceof Element ? event.target : null;
  if (!target) return false;
  if (target.closest("input, textarea, select")) return true;
  return (event.key === "Enter" || event.key === " ") && target.closest("button") !== null;
}

export function Explorer({ nav, speaker, onLogout }: { nav: BlindNavigator; speaker: Speaker; onLogout: () => void }) {
  const actions = useExplorerActions(nav, speaker);
  const run = useRef(actions.run);
  run.current = actions.run;
  // 48rem: the list view from the medium width on.
  const wide = useAtLeast("md");

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || ownedByControl(event)) return;
      const action = keyAction(event);
      if (!action) return;
      event.preventDefault();
      run.current(action);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return wide ? (
    <ListView nav={nav} actions={actions} onLogout={onLogout} />
  ) : (
    <Pad nav={nav} actions={actions} speaker={speaker} onLogout={onLogout} />
  );
}

/**
 * The pad of narrow windows. On a touch screen: OK (upper half), Retour (middle), Aide and
 * Déconnexion (bottom), rows 5:3:2, swiping left for the next item and right for the previous
 * one. Elsewhere three rows of two buttons. A pressed button stays lit for 250 ms; logging out
 * asks a second press within 5 seconds, and any other button cancels that.
 */
import { useEffect, useRef, useState, type ReactNode } from "react";
import { coarsePointer } from "../../ui/SwipeContainer";
import { IDLE, swipeEnd, swipeMove, swipeOffset, swipeStart, type SwipeState } from "../../ui/swipe";
import { SPOKEN, weekMark } from "./announce";
import type { KeyAction } from "./keys";
import type { BlindNavigator } from "./navigator";
import type { Speaker } from "./speech/speaker";
import type { ExplorerActions } from "./useExplorerActions";

const LIT_MS = 250;
const CONFIRM_MS = 5000;
/** The pad follows the finger by this share of its offset. */
const FOLLOW = 0.3;

type PadButton = "prev" | "next" | "back" | "ok" | "help" | "logout";

export function Pad({
  nav,
  actions,
  speaker,
  onLogout,
}: {
  nav: BlindNavigator;
  actions: ExplorerActions;
  speaker: Speaker;
  onLogout: () => void;
}) {
  const [touch] = useState(coarsePointer);
  const [lit, setLit] = useState<PadButton | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [offset, setOffset] = useState(0);
  const litTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const confirmTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const surface = useRef<HTMLDivElement>(null);
  const runRef = useRef(actions.run);
  runRef.current = actions.run;

  useEffect(
    () => () => {
      clearTimeout(litTimer.current);
      clearTimeout(confirmTimer.current);
    },
    [],
  );

  const press = (button: PadButton) => {
    setLit(button);
    clearTimeout(litTimer.current);
    litTimer.current = setTimeout(() => setLit(null), LIT_MS);
    if (button === "logout") {
      if (confirming) {
        clearTimeout(confirmTimer.current);
        setConfirming(false);
        onLogout();
        return;
      }
      setConfirming(true);
      speaker.speak(SPOKEN.confirmLogout);
      clearTimeout(confirmTimer.current);
      confirmTimer.current = setTimeout(() => setConfirming(false), CONFIRM_MS);
      return;
    }
    if (confirming) {
      clearTimeout(confirmTimer.current);
      setConfirming(false);
    }
    if (button === "help") {
      speaker.speak(touch ? SPOKEN.touchLayoutHelp : SPOKEN.buttonLayoutHelp);
      return;
    }
    const action: KeyAction = { kind: button === "ok" ? "enter" : button };
    actions.run(action);
  };

  // Swipes: left is the next item, right the previous one.
  useEffect(() => {
    const element = surface.current;
    if (!touch || !element) return;
    let state: SwipeState = IDLE;
    const onStart = (event: TouchEvent) => {
      state = swipeStart(event.touches[0].clientX, event.touches[0].clientY);
    };
    const onMove = (event: TouchEvent) => {
      const result = swipeMove(state, event.touches[0].clientX, event.touches[0].clientY);
      state = result.state;
      if (result.preventScroll && event.cancelable) event.preventDefault();
      setOffset(swipeOffset(state) * FOLLOW);
    };
    const onEnd = () => {
      const direction = swipeEnd(state);
      state = IDLE;
      setOffset(0);
      if (direction) runRef.current({ kind: direction === "left" ? "next" : "prev" });
    };
    const onCancel = () => {
      state = IDLE;
      setOffset(0);
    };
    element.addEventListener("touchstart", onStart, { passive: true });
    element.addEventListener("touchmove", onMove, { passive: false });
    element.addEventListener("touchend", onEnd);
    element.addEventListener("touchcancel", onCancel);
    return () => {
      element.removeEventListener("touchstart", onStart);
      element.removeEventListener("touchmove", onMove);
      element.removeEventListener("touchend", onEnd);
      element.removeEventListener("touchcancel", onCancel);
    };
  }, [touch]);

  const status = nav.loading ? "Chargement..." : `${nav.breadcrumb || "Explorer"} — ${nav.position}${weekMark(nav.weekOffset)}`;
  const key = (button: PadButton, label: string, className: string, extra: { disabled?: boolean } = {}): ReactNode => (
    <button
      type="button"
      data-pad={button}
      aria-disabled={extra.disabled || undefined}
      onClick={() => press(button)}
      className={`flex items-center justify-center rounded-2xl text-3xl font-bold focus-visible:outline-4 focus-visible:outline-offset-[-6px] focus-visible:outline-amber-300 ${
        lit === button ? "bg-amber-300 text-slate-950" : className
      }`}
    >
      {label}
    </button>
  );
  const logoutLabel = confirming ? "Confirmer ?" : "Déconnexion";

  return (
    <div className="flex h-full flex-col" data-blind-view={touch ? "touch" : "buttons"}>
      <p className="border-b border-slate-700 px-4 py-3 text-lg font-semibold text-white" data-blind-status="">
        {status}
      </p>
      <div ref={surface} className="flex min-h-0 flex-1 flex-col gap-3 p-3" style={{ transform: offset ? `translateX(${offset}px)` : undefined }}>
        {touch ? (
          <>
            <div className="grid" style={{ flex: 5 }}>
              {key("ok", "OK", "bg-emerald-700 text-white")}
            </div>
            <div className="grid" style={{ flex: 3 }}>
              {key("back", "Retour", nav.canGoBack ? "bg-slate-700 text-white" : "bg-slate-800 text-slate-300", { disabled: !nav.canGoBack })}
            </div>
            <div className="grid grid-cols-2 gap-3" style={{ flex: 2 }}>
              {key("help", "Aide", "bg-sky-800 text-white")}
              {key("logout", logoutLabel, "bg-red-700 text-white")}
            </div>
          </>
        ) : (
          <>
            <div className="grid flex-1 grid-cols-2 gap-3">
              {key("prev", "Précédent", "bg-slate-700 text-white")}
              {key("next", "Suivant", "bg-slate-700 text-white")}
            </div>
            <div className="grid flex-1 grid-cols-2 gap-3">
              {key("back", "Retour", nav.canGoBack ? "bg-slate-700 text-white" : "bg-slate-800 text-slate-300", { disabled: !nav.canGoBack })}
              {key("ok", "OK", "bg-emerald-700 text-white")}
            </div>
            <div className="grid flex-1 grid-cols-2 gap-3">
              {key("help", "Aide", "bg-sky-800 text-white")}
              {key("logout", logoutLabel, "bg-red-700 text-white")}
            </div>
          </>
        )}
      </div>
    </div>
  );
}

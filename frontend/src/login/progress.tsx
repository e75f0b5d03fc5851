/** The login progress display: a time-based curve, replaced by milestones when the flow reports them. */
import { useCallback, useEffect, useRef, useState } from "react";

/** Labels of the time mode, by elapsed seconds. */
export const TIME_MILESTONES: [number, string][] = [
  [0, "Connexion au serveur..."],
  [2, "Détection de l'ENT..."],
  [4, "Authentification..."],
  [8, "Validation en cours..."],
  [14, "Récupération de la session..."],
  [22, "Finalisation..."],
];

const TICK_MS = 100;

/** Progress after t seconds in time mode: 85 % in 7 s, then slowly towards 96. */
export function timeProgress(t: number): number {
  const value = t < 7 ? (t / 7) * 85 : 85 + 11 * (1 - Math.exp(-(t - 7) / 15));
  return Math.min(Math.max(value, 0), 96);
}

export function timeLabel(t: number): string {
  let label = TIME_MILESTONES[0][1];
  for (const [at, text] of TIME_MILESTONES) if (t >= at) label = text;
  return label;
}

/** One tick of the milestone mode: ease towards the target, then creep a little beyond it. */
export function milestoneStep(shown: number, target: number): number {
  if (target >= 100) {
    const gap = 100 - shown;
    return gap < 0.5 ? 100 : shown + gap * 0.15;
  }
  if (shown < target) {
    const gap = target - shown;
    return gap < 0.5 ? target : shown + gap * 0.15;
  }
  const ceiling = Math.min(target + 8, 96);
  return shown >= ceiling ? shown : Math.min(shown + 0.15, ceiling);
}

export interface LoginProgress {
  progress: number;
  status: string;
  setMilestone: (target: number, label: string) => void;
  complete: () => void;
}

export function useLoginProgress(busy: boolean): LoginProgress {
  const [progress, setProgress] = useState(0);
  const [status, setStatus] = useState("");
  const mode = useRef<"time" | "milestone">("time");
  const target = useRef(0);
  const label = useRef("");
  const shown = useRef(0);

  useEffect(() => {
    if (!busy) {
      mode.current = "time";
      target.current = 0;
      shown.current = 0;
      setProgress(0);
      setStatus("");
      return;
    }
    const start = Date.now();
    const tick = () => {
      if (mode.current === "time") {
        const t = (Date.now() - start) / 1000;
        shown.current = timeProgress(t);
        setStatus(timeLabel(t));
      } else {
        shown.current = milestoneStep(shown.current, target.current);
        setStatus(label.current);
      }
      setProgress(shown.current);
    };
    tick();
    const timer = setInterval(tick, TICK_MS);
    return () => clearInterval(timer);
  }, [busy]);

  const setMilestone = useCallback((value: number, text: string) => {
    mode.current = "milestone";
    target.current = value;
    label.current = text;
    setStatus(text);
  }, []);

  const complete = useCallback(() => {
    mode.current = "milestone";
    target.current = 100;
  }, []);

  return { progress, status, setMilestone, complete };
}

/** Bar, spinner with the status text, and the rounded percentage. */
export function ProgressDisplay({ progress, status }: { progress: number; status: string }) {
  return (
    <div className="w-full" role="status" aria-live="polite">
      <div className="h-2 w-full overflow-hidden rounded-full bg-slate-200">
        <div
          className="h-full rounded-full"
          style={{
            width: `${progress}%`,
            minWidth: progress > 0 ? "1rem" : undefined,
            backgroundColor: "#1e40af",
            transition: "width 0.2s linear",
          }}
        />
      </div>
      <div className="mt-2 flex items-center justify-between text-sm text-slate-600">
        <span className="flex items-center gap-2">
          <span className="inline-block h-4 w-4 animate-spin rounded-full border-2 border-blue-800 border-t-transparent" aria-hidden="true" />
          <span>{status}</span>
        </span>
        <span className="font-semibold tabular-nums">{Math.round(progress)}%</span>
      </div>
    </div>
  );
}

/** On-screen keypad for the secret code and the Pronote PIN. */
import { useEffect, useRef } from "react";

/** Delays between erasures while the erase key is held: then every 60 ms. */
const HOLD_DELAYS = [400, 400, 200, 100];
const HOLD_REPEAT_MS = 60;

export interface DigitPadProps {
  digits: string;
  onDigit: (digit: string) => void;
  onBackspace: () => void;
  maxLength?: number;
}

export function DigitPad({ digits, onDigit, onBackspace, maxLength = 4 }: DigitPadProps) {
  const length = useRef(digits.length);
  length.current = digits.length;
  const hold = useRef<ReturnType<typeof setTimeout> | null>(null);
  const eraseRef = useRef(onBackspace);
  eraseRef.current = onBackspace;

  const stopHold = () => {
    if (hold.current !== null) clearTimeout(hold.current);
    hold.current = null;
  };

  const startHold = () => {
    stopHold();
    let step = 0;
    const schedule = () => {
      const delay = step < HOLD_DELAYS.length ? HOLD_DELAYS[step] : HOLD_REPEAT_MS;
      step++;
      hold.current = setTimeout(() => {
        if (length.current === 0) {
          hold.current = null;
          return;
        }
        length.current -= 1;
        eraseRef.current();
        if (length.current === 0) hold.current = null;
        else schedule();
      }, delay);
    };
    schedule();
  };

  useEffect(() => stopHold, []);

  const full = digits.length >= maxLength;
  const key = "h-14 rounded-xl text-xl font-semibold transition focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-700";
  const cells = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "erase"];
  return (
    <div className="grid grid-cols-3 gap-2" role="group" aria-label="Clavier numérique">
      {cells.map((cell, index) => {
        if (cell === "") return <span key={index} aria-hidden="true" />;
        if (cell === "erase") {
          return (
            <button
              key={index}
              type="button"
              aria-label="Effacer"
              className={`${key} bg-slate-100 text-slate-700 hover:bg-slate-200 disabled:opacity-40`}
              disabled={digits.length === 0}
              onClick={() => onBackspace()}
              onPointerDown={startHold}
              onPointerUp={stopHold}
              onPointerLeave={stopHold}
              onPointerCancel={stopHold}
            >
              ⌫
            </button>
          );
        }
        return (
          <button
            key={index}
            type="button"
            className={`${key} bg-white text-slate-900 shadow-sm ring-1 ring-slate-200 hover:bg-blue-50 disabled:opacity-40`}
            disabled={full}
            onClick={() => onDigit(cell)}
          >
            {cell}
          </button>
        );
      })}
    </div>
  );
}

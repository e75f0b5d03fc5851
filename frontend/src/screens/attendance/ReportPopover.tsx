/** The further reports of one student ("Signalements"), next to the button that opened it. */
import { useEffect, useRef, useState } from "react";
import { trapTab } from "../../ui/focus";
import { useDialogFocus } from "../../ui/useDialogFocus";
import { clearViewport } from "../../ui/viewport";
import { ABSENCE_KIND_TYPES, columnLabel, flagKeyOf, LATENESS, otherColumns } from "./columns";
import { displayedFlags, MAX_LATENESS, MIN_LATENESS, type PendingChanges } from "./pending";
import type { AttendanceSheet, FlagKey, SheetStudent } from "./types";

const WIDTH = 288;

/**
 * Where the popover goes: under the button when there is room, else above it; `viewport` is the
 * part of the window it may cover (above a bottom bar).
 */
export function popoverPosition(anchor: Pick<DOMRect, "top" | "bottom" | "right">, viewport: { width: number; height: number }) {
  const left = Math.min(Math.max(anchor.right - WIDTH, 8), viewport.width - 296);
  const below = viewport.height - anchor.bottom;
  const above = anchor.top;
  const top = below >= 200 || below >= above ? anchor.bottom + 6 : Math.max(anchor.top - 356, 8);
  // Never past the window's bottom edge: the list scrolls inside instead.
  return { left, top, maxHeight: Math.min(viewport.height - 32, viewport.height - top - 8) };
}

export function ReportPopover(props: {
  student: SheetStudent;
  sheet: AttendanceSheet;
  pending: PendingChanges;
  anchor: DOMRect;
  onToggle(key: FlagKey): void;
  onMinutes(text: string): void;
  onClose(): void;
}) {
  const { student, sheet, pending, onClose } = props;
  const box = useRef<HTMLDivElement>(null);
  const flags = displayedFlags(student, pending);
  const absent = Boolean(flags.absence);
  const columns = otherColumns(sheet.saveMetadata?.columns ?? []);
  const position = popoverPosition(props.anchor, clearViewport());
  // In at once (its first switch), back to the student's button on closing.
  useDialogFocus(box, { first: (root) => root.querySelector<HTMLElement>("input, button") ?? undefined });

  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    const onScroll = (e: Event) => {
      if (box.current && e.target instanceof Node && box.current.contains(e.target)) return;
      onClose();
    };
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    window.addEventListener("scroll", onScroll, true);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
      window.removeEventListener("scroll", onScroll, true);
    };
  }, [onClose]);

  const minutes = pending[student.id]?.minutes ?? sheet.saveMetadata?.defaultRetardMinutes ?? 5;
  // What is typed stays as typed (an emptied field is not refilled under the teacher's fingers).
  const [minutesText, setMinutesText] = useState(String(minutes));
  return (
    <div
      ref={box}
      role="dialog"
      aria-label={`Signalements de ${student.name}`}
      onKeyDown={(event) => trapTab(event, box.current!)}
      className="fixed z-50 overflow-y-auto rounded-xl border border-slate-200 bg-white p-3 shadow-xl"
      style={{ width: WIDTH, left: position.left, top: position.top, maxHeight: position.maxHeight }}
    >
      <p className="font-semibold text-slate-900">{student.name}</p>
      <p className="mb-2 text-xs uppercase tracking-wide text-slate-500">Signalements</p>
      {absent ? (
        <div className="flex flex-wrap gap-1">
          {columns
            .filter((c) => {
              const key = flagKeyOf(c);
              return key && flags[key];
            })
            .map((c) => (
              <span key={c.id} className="inline-flex items-center gap-1 rounded-full bg-purple-100 px-2 py-1 text-xs text-purple-800">
                ✓ {columnLabel(c)}
              </span>
            ))}
        </div>
      ) : (
        <ul className="space-y-1">
          {columns
            .filter((c) => flagKeyOf(c) && ABSENCE_KIND_TYPES.has(c.type))
            .map((c) => {
              const key = flagKeyOf(c)!;
              const on = Boolean(flags[key]);
              return (
                <li key={c.id} className="flex min-h-10 items-center justify-between gap-2">
                  <span className="text-sm text-slate-800">{columnLabel(c)}</span>
                  <span className="flex items-center gap-2">
                    {c.type === LATENESS && on && (
                      <label className="flex items-center gap-1 text-sm text-slate-700">
                        <input
                          type="number"
                          min={MIN_LATENESS}
                          max={MAX_LATENESS}
                          value={minutesText}
                          aria-label="Minutes de retard"
                          onChange={(e) => {
                            setMinutesText(e.target.value);
                            props.onMinutes(e.target.value);
                          }}
                          className="w-16 rounded border border-slate-300 px-2 py-1 text-right"
                        />
                        min
                      </label>
                    )}
                    <button
                      type="button"
                      role="switch"
                      aria-checked={on}
                      aria-label={columnLabel(c)}
                      onClick={() => props.onToggle(key)}
                      className={`relative h-6 w-11 rounded-full transition-colors ${on ? "bg-purple-600" : "bg-slate-300"}`}
                    >
                      <span className={`absolute top-0.5 h-5 w-5 rounded-full bg-white shadow transition-all ${on ? "left-5" : "left-0.5"}`} />
                    </button>
                  </span>
                </li>
              );
            })}
        </ul>
      )}
    </div>
  );
}

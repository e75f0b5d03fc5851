/**
 * The class list of a roll call, built to be taken fast in class: every presence button is
 * reachable from the keyboard (up and down arrows move between students, Home and End to the
 * ends, space or Enter toggles), large targets on narrow windows, and the absent count stays
 * in view next to "Valider".
 */
import { useRef, useState, type KeyboardEvent } from "react";
import { ClockIcon } from "../../shell/icons";
import { flagKeyOf, otherColumns } from "./columns";
import { displayedFlags, otherReportsCount, type PendingChanges } from "./pending";
import { ReportPopover } from "./ReportPopover";
import type { AttendanceSheet, FlagKey, SheetStudent } from "./types";

export interface RollCallListProps {
  sheet: AttendanceSheet;
  pending: PendingChanges;
  started: boolean;
  startLabel: string;
  onToggleAbsence(student: SheetStudent): void;
  onToggleFlag(student: SheetStudent, key: FlagKey): void;
  onMinutes(student: SheetStudent, text: string): void;
  renderName(student: SheetStudent): React.ReactNode;
}

const byFrenchName = (a: SheetStudent, b: SheetStudent) => a.name.localeCompare(b.name, "fr");

export function RollCallList(props: RollCallListProps) {
  const { sheet, pending, started } = props;
  const students = [...sheet.students].sort(byFrenchName);
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const [focusIndex, setFocusIndex] = useState(0);
  const [popover, setPopover] = useState<{ studentId: string; rect: DOMRect } | null>(null);
  const others = otherColumns(sheet.saveMetadata?.columns ?? []).filter((c) => flagKeyOf(c));

  const moveTo = (index: number) => {
    const i = Math.max(0, Math.min(students.length - 1, index));
    setFocusIndex(i);
    buttons.current[i]?.focus();
  };
  const onKeyDown = (event: KeyboardEvent, index: number) => {
    const moves: Record<string, number> = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: students.length - 1 };
    if (event.key in moves) {
      event.preventDefault();
      moveTo(moves[event.key]);
    }
  };
  const popoverStudent = popover ? students.find((s) => s.id === popover.studentId) : undefined;

  return (
    <div className="relative mx-auto w-full max-w-3xl">
      {!started && (
        <div className="absolute inset-0 z-10 flex flex-col items-center justify-center gap-1 rounded-xl bg-white/80 text-center backdrop-blur-[1px]">
          <ClockIcon size={32} className="text-slate-500" />
          <p className="font-semibold text-slate-800">Cours pas encore commencé</p>
          <p className="text-sm text-slate-600">L'appel sera disponible à partir de {props.startLabel}</p>
        </div>
      )}
      <div className={started ? "" : "pointer-events-none opacity-50"}>
        <div className="grid grid-cols-[1fr_auto_auto] items-center gap-3 border-b border-slate-200 px-3 py-2 text-xs font-semibold uppercase tracking-wide text-slate-500">
          <span>Eleve</span>
          <span className="w-14 text-center md:w-12">Present</span>
          <span className="w-14 text-center md:w-12">Autres</span>
        </div>
        <ul aria-label="Liste d'appel">
          {students.map((student, index) => {
            const flags = displayedFlags(student, pending);
            const absent = Boolean(flags.absence);
            const count = otherReportsCount(sheet, flags);
            const modified = Boolean(pending[student.id]);
            return (
              <li
                key={student.id}
                className={`grid grid-cols-[1fr_auto_auto] items-center gap-3 border-b border-slate-100 px-3 py-2 ${absent ? "bg-red-50" : ""}`}
              >
                <div className="min-w-0">
                  <div className="flex items-center gap-2">
                    <span className="truncate font-medium text-slate-900">{props.renderName(student)}</span>
                    {modified && <span title="Modifie" aria-label="Modifie" className="h-2 w-2 shrink-0 rounded-full bg-blue-500" />}
                  </div>
                  {student.previousAbsenceReason && (
                    <p className="truncate text-xs text-slate-500">Precedent : {student.previousAbsenceReason}</p>
                  )}
                </div>
                <button
                  type="button"
                  ref={(el) => {
                    buttons.current[index] = el;
                  }}
                  tabIndex={index === focusIndex ? 0 : -1}
                  disabled={!started}
                  aria-pressed={!absent}
                  aria-label={`${student.name} : ${absent ? "absent" : "présent"}`}
                  title={!started ? "Cours pas encore commencé" : absent ? "Marquer present" : "Marquer absent"}
                  onFocus={() => setFocusIndex(index)}
                  onKeyDown={(e) => onKeyDown(e, index)}
                  onClick={() => props.onToggleAbsence(student)}
                  className={`flex h-12 w-14 items-center justify-center rounded-lg text-white focus-visible:outline focus-visible:outline-3 focus-visible:outline-offset-2 focus-visible:outline-blue-600 md:h-9 md:w-12 ${
                    !started ? "bg-slate-300" : absent ? "bg-red-600 hover:bg-red-700" : "bg-green-600 hover:bg-green-700"
                  }`}
                >
                  {absent ? <CrossIcon /> : <CheckIcon />}
                </button>
                <div className="flex w-14 justify-center md:w-12">
                  {count > 0 ? (
                    <button
                      type="button"
                      disabled={!started}
                      aria-label={`Signalements de ${student.name} : ${count}`}
                      onClick={(e) => setPopover({ studentId: student.id, rect: e.currentTarget.getBoundingClientRect() })}
                      className="min-h-9 min-w-9 rounded-full bg-purple-600 px-2 text-sm font-semibold text-white hover:bg-purple-700"
                    >
                      {count}
                    </button>
                  ) : (
                    !absent &&
                    started &&
                    others.length > 0 && (
                      <button
                        type="button"
                        title="Ajouter un signalement"
                        aria-label={`Ajouter un signalement pour ${student.name}`}
                        onClick={(e) => setPopover({ studentId: student.id, rect: e.currentTarget.getBoundingClientRect() })}
                        className="flex h-10 w-10 items-center justify-center rounded-full border border-slate-300 text-lg text-slate-600 hover:bg-slate-100 md:h-8 md:w-8"
                      >
                        +
                      </button>
                    )
                  )}
                </div>
              </li>
            );
          })}
        </ul>
      </div>
      {popover && popoverStudent && (
        <ReportPopover
          student={popoverStudent}
          sheet={sheet}
          pending={pending}
          anchor={popover.rect}
          onToggle={(key) => props.onToggleFlag(popoverStudent, key)}
          onMinutes={(text) => props.onMinutes(popoverStudent, text)}
          onClose={() => setPopover(null)}
        />
      )}
    </div>
  );
}

const CheckIcon = () => (
  <svg viewBox="0 0 24 24" className="h-6 w-6" fill="none" stroke="currentColor" strokeWidth={3} aria-hidden="true">
    <path d="M5 12.5l4.5 4.5L19 7.5" strokeLinecap="round" strokeLinejoin="round" />
  </svg>
);
const CrossIcon = () => (
  <svg viewBox="0 0 24 24" className="h-6 w-6" fill="none" stroke="currentColor" strokeWidth={3} aria-hidden="true">
    <path d="M6 6l12 12M18 6L6 18" strokeLinecap="round" />
  </svg>
);

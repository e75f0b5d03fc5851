/**
 * "Faire l'appel" (/appel): one school day, its lessons as tabs (a selector on narrow
 * windows), and the roll call of the selected lesson. Changes are collected here and sent with
 * "Valider"; switching lesson or day, leaving or closing with changes not sent asks first.
 */
import { useMemo, useState } from "react";
import { useSearchParams } from "react-router-dom";
import { useAuthSession } from "../../core/auth";
import { useDataAccess } from "../../core/dataAccess";
import { useToast } from "../../core/toast";
import { ClockIcon, SpinnerIcon } from "../../shell/icons";
import { EntityLink } from "../../ui/EntityMenu";
import { ErrorPanel } from "../../ui/ErrorPanel";
import { LoadingIndicator } from "../../ui/LoadingIndicator";
import { slideClass, SwipeContainer } from "../../ui/SwipeContainer";
import { useLeaveGuard } from "../../ui/useLeaveGuard";
import { dayTitle } from "./dayTitle";
import { nextLessonDay, parseIsoDay, previousLessonDay, startHour, timeRange } from "./lessons";
import { absentCount, hasPending, presentCountShown } from "./pending";
import { RollCallList } from "./RollCallList";
import type { AppelStatus, RollCallLesson } from "./types";
import { useAttendanceDay } from "./useAttendanceDay";
import { useRollCall } from "./useRollCall";

export function AttendancePage() {
  const { activeProfileId } = useAuthSession();
  // Another account is another school day: nothing of this one is kept.
  return <AttendanceScreen key={activeProfileId ?? "none"} />;
}

const plural = (n: number, word: string) => `${n} ${word}${n > 1 ? "s" : ""}`;

function AttendanceScreen() {
  const data = useDataAccess();
  const { activeProfileId } = useAuthSession();
  const { showError } = useToast();
  const [params] = useSearchParams();
  const [day, setDay] = useState(() => parseIsoDay(params.get("date")) ?? new Date());
  const link = useMemo(
    () => ({ subject: params.get("subject"), class: params.get("class"), time: params.get("time") }),
    // Read once: the link only chooses the lesson of the first load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  const days = useAttendanceDay(data, day, link);
  const roll = useRollCall(data, activeProfileId, days.selected, {
    onStatus: (id, status: AppelStatus) => days.setStatus(id, status),
    onSaveError: showError,
  });
  const guard = useLeaveGuard({ dirty: roll.dirty, save: roll.validate });
  const [menuOpen, setMenuOpen] = useState(false);
  const [slide, setSlide] = useState<"left" | "right" | null>(null);

  const previousDay = previousLessonDay(days.weekItems, day);
  const nextDay = nextLessonDay(days.weekItems, day, new Date());
  const goDay = async (target: Date | undefined) => {
    if (target && (await guard.confirm())) setDay(target);
  };
  const selectLesson = async (lesson: RollCallLesson | undefined) => {
    setMenuOpen(false);
    if (!lesson || lesson.id === days.selected?.id) return;
    if (!(await guard.confirm())) return;
    const from = days.lessons.findIndex((l) => l.id === days.selected?.id);
    setSlide(days.lessons.indexOf(lesson) > from ? "right" : "left");
    days.select(lesson.id);
  };
  const index = days.lessons.findIndex((l) => l.id === days.selected?.id);
  const classLink = (lesson: RollCallLesson) => <EntityLink entity={{ name: lesson.className, kind: "class" }} />;
  const studentLink = (name: string) => <EntityLink entity={{ name, kind: "student", className: days.selected?.className || undefined }} />;

  return (
    <div className="flex h-full flex-col">
      <header className="border-b border-slate-200 bg-white px-3 py-2">
        <div className="mx-auto flex max-w-3xl items-center justify-between gap-2">
          <NavButton label="Jour précédent" disabled={!previousDay} onClick={() => void goDay(previousDay)} direction="left" />
          <h2 className="text-base font-semibold text-slate-900 md:text-lg">{dayTitle(day)}</h2>
          <NavButton label="Jour suivant" disabled={!nextDay} onClick={() => void goDay(nextDay)} direction="right" />
        </div>
        {days.lessons.length > 0 && (
          <>
            <div className="mx-auto mt-2 hidden max-w-3xl gap-1 overflow-x-auto md:flex" role="tablist" aria-label="Cours du jour">
              {days.lessons.map((l) => (
                <button
                  key={l.id}
                  type="button"
                  role="tab"
                  aria-selected={l.id === days.selected?.id}
                  onClick={() => void selectLesson(l)}
                  className={`min-w-36 rounded-t-lg border-b-2 px-3 py-2 text-left text-sm ${
                    l.id === days.selected?.id ? "border-blue-600 bg-blue-50 text-blue-800" : "border-transparent text-slate-700 hover:bg-slate-50"
                  }`}
                >
                  <span className="flex items-center gap-1 font-semibold">
                    {timeRange(l)} <StatusBadge status={l.appelStatus} />
                  </span>
                  <span className="block truncate text-xs">
                    {l.subject || "Cours"}
                    {l.className && <> · {l.className}</>}
                    {l.room && <> · {l.room}</>}
                  </span>
                </button>
              ))}
            </div>
            <div className="relative mx-auto mt-2 flex max-w-3xl items-center gap-2 md:hidden">
              <NavButton label="Cours précédent" disabled={index <= 0} onClick={() => void selectLesson(days.lessons[index - 1])} direction="left" />
              <button
                type="button"
                aria-haspopup="listbox"
                aria-expanded={menuOpen}
                onClick={() => setMenuOpen((o) => !o)}
                className="flex min-h-12 flex-1 flex-col items-center justify-center rounded-lg border border-slate-200 px-2 text-sm"
              >
                <span className="font-semibold">
                  {days.selected ? `${startHour(days.selected)} ${days.selected.subject || "Cours"}` : "Cours"} ▾
                </span>
              </button>
              <NavButton
                label="Cours suivant"
                disabled={index < 0 || index >= days.lessons.length - 1}
                onClick={() => void selectLesson(days.lessons[index + 1])}
                direction="right"
              />
              {menuOpen && (
                <>
                  <div className="fixed inset-0 z-30" onClick={() => setMenuOpen(false)} />
                  <ul role="listbox" className="absolute left-12 right-12 top-full z-40 mt-1 rounded-lg border border-slate-200 bg-white shadow-lg">
                    {days.lessons.map((l) => (
                      <li key={l.id}>
                        <button
                          type="button"
                          role="option"
                          aria-selected={l.id === days.selected?.id}
                          onClick={() => void selectLesson(l)}
                          className="flex min-h-12 w-full flex-col px-3 py-2 text-left text-sm hover:bg-slate-50"
                        >
                          <span className="flex items-center gap-1 font-semibold">
                            {timeRange(l)} <StatusBadge status={l.appelStatus} />
                          </span>
                          <span className="text-xs text-slate-600">
                            {l.subject || "Cours"}
                            {l.className && <> · {l.className}</>}
                            {l.room && <> · Salle {l.room}</>}
                          </span>
                        </button>
                      </li>
                    ))}
                  </ul>
                </>
              )}
            </div>
            {days.selected && (days.selected.className || days.selected.room) && (
              <p className="mt-1 text-center text-xs text-slate-600 md:hidden">
                {days.selected.className && classLink(days.selected)}
                {days.selected.room && <> · {days.selected.room}</>}
              </p>
            )}
          </>
        )}
      </header>

      <div className="flex-1 overflow-y-auto px-3 py-3">{body()}</div>
      {footer()}
      {guard.dialog}
    </div>
  );

  /** The selected lesson's roll call; a swipe moves to the next (left) or previous (right) lesson. */
  function body() {
    const content = lessonBody();
    if (days.lessons.length < 2 || !days.selected) return content;
    return (
      <SwipeContainer
        enabled={!menuOpen}
        onLeft={() => void selectLesson(days.lessons[index + 1])}
        onRight={() => void selectLesson(days.lessons[index - 1])}
      >
        <div key={days.selected.id} className={slideClass(slide)}>
          {content}
        </div>
      </SwipeContainer>
    );
  }

  function lessonBody() {
    if (!days.loadedOnce) return <LoadingIndicator text="Chargement des cours..." className="h-full" />;
    if (days.loading) return <LoadingIndicator text="Chargement des cours..." />;
    if (days.error) return <ErrorPanel error={{ message: days.error }} onRetry={days.retry} />;
    if (days.lessons.length === 0) return <Empty icon={<CalendarIcon />} text="Aucun cours ce jour" />;
    if (!days.selected) return <Empty icon={<PeopleIcon />} text="Selectionnez un cours" />;
    if (roll.sheetLoading) return <LoadingIndicator text="Chargement de la feuille d'appel..." />;
    if (roll.sheetError) return <ErrorPanel error={{ message: roll.sheetError }} />;
    if (roll.fallback) {
      return (
        <div className="mx-auto max-w-3xl">
          <div className="grid grid-cols-[1fr_auto_auto] gap-3 border-b border-slate-200 px-3 py-2 text-xs font-semibold uppercase tracking-wide text-slate-500">
            <span>Eleve</span>
            <span className="w-16 text-center">Absence</span>
            <span className="w-16 text-center">Retard</span>
          </div>
          <ul>
            {roll.fallback.map((s) => (
              <li key={s.id} className="grid grid-cols-[1fr_auto_auto] gap-3 border-b border-slate-100 px-3 py-2">
                <span className="font-medium text-slate-900">{studentLink(s.name)}</span>
                <span className="w-16 text-center text-slate-500">-</span>
                <span className="w-16 text-center text-slate-500">-</span>
              </li>
            ))}
          </ul>
          <div className="mt-4 rounded-lg border border-amber-300 bg-amber-50 p-3 text-sm text-amber-900" role="note">
            <p className="font-semibold">Feuille d'appel indisponible</p>
            <p>
              La session ne permet pas d'acceder a la feuille d'appel pour ce cours. La liste des eleves est affichee sans donnees de
              presence.
            </p>
          </div>
        </div>
      );
    }
    if (!roll.sheet || roll.sheet.students.length === 0) return <Empty icon={<PeopleIcon />} text="Aucun eleve trouve" />;
    return (
      <RollCallList
        sheet={roll.sheet}
        pending={roll.pending}
        started={roll.started}
        startLabel={startHour(days.selected)}
        onToggleAbsence={roll.toggleAbsence}
        onToggleFlag={roll.toggleFlag}
        onMinutes={roll.setMinutes}
        renderName={(s) => studentLink(s.name)}
      />
    );
  }

  function footer() {
    const sheet = roll.sheet;
    if (!days.selected || (!sheet && !roll.fallback)) return null;
    const students = sheet?.students ?? [];
    const total = sheet ? sheet.totalCount || students.length : (roll.fallback?.length ?? 0);
    const present = sheet ? presentCountShown(sheet, roll.pending) : undefined;
    const absent = sheet ? absentCount(students, roll.pending) : 0;
    const changed = Object.keys(roll.pending).length;
    return (
      <footer className="border-t border-slate-200 bg-white">
        {hasPending(roll.pending) && roll.started && (
          <div className="bg-blue-50 px-3 py-2" aria-live="polite">
            <div className="mx-auto flex max-w-3xl flex-wrap items-center justify-between gap-2">
              <span className="text-sm font-semibold text-blue-900">
                {plural(changed, "eleve")} {changed > 1 ? "modifies" : "modifie"}
              </span>
              <span className="flex gap-2">
                <button
                  type="button"
                  disabled={roll.validating}
                  onClick={roll.cancel}
                  className="min-h-10 rounded-lg border border-slate-300 bg-white px-4 text-sm text-slate-800 disabled:opacity-50"
                >
                  Annuler
                </button>
                <button
                  type="button"
                  disabled={roll.validating}
                  onClick={() => void roll.validate()}
                  className="flex min-h-10 items-center gap-2 rounded-lg bg-blue-600 px-4 text-sm font-semibold text-white disabled:opacity-60"
                >
                  {roll.validating && <SpinnerIcon size={16} aria-hidden="true" />}
                  Valider
                </button>
              </span>
            </div>
            {roll.saveError && (
              <p role="alert" className="mx-auto mt-1 max-w-3xl text-sm text-red-700">
                Échec de l'enregistrement : {roll.saveError} Vos modifications sont conservées ; appuyez sur « Valider » pour réessayer.
              </p>
            )}
          </div>
        )}
        <div className="mx-auto flex max-w-3xl items-center justify-between gap-3 px-3 py-2 text-sm">
          <span className="text-slate-800" aria-live="polite">
            {present !== undefined ? (
              <>
                <strong>{present}</strong> present{present > 1 ? "s" : ""} / {total}
                {" · "}
                <strong className={absent > 0 ? "text-red-700" : ""}>{plural(absent, "absent")}</strong>
              </>
            ) : (
              plural(total, "eleve")
            )}
          </span>
          {sheet && !roll.fallback && sheet.saveMetadata && roll.started && (
            <label className={`flex items-center gap-2 ${roll.toggling ? "opacity-50" : ""}`}>
              <span className="text-slate-800">Appel fait</span>
              <button
                type="button"
                role="switch"
                aria-checked={roll.appelFait}
                aria-label="Appel fait"
                disabled={roll.toggling}
                onClick={() => void roll.toggleAppelFait()}
                className={`relative h-7 w-12 rounded-full transition-colors ${roll.appelFait ? "bg-green-600" : "bg-slate-300"}`}
              >
                <span className={`absolute top-0.5 h-6 w-6 rounded-full bg-white shadow transition-all ${roll.appelFait ? "left-5" : "left-0.5"}`} />
              </button>
            </label>
          )}
        </div>
      </footer>
    );
  }
}

function NavButton({ label, disabled, onClick, direction }: { label: string; disabled: boolean; onClick(): void; direction: "left" | "right" }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
      className="flex h-10 w-10 items-center justify-center rounded-full text-slate-700 hover:bg-slate-100 disabled:opacity-30"
    >
      <svg viewBox="0 0 24 24" className="h-5 w-5" fill="none" stroke="currentColor" strokeWidth={2} aria-hidden="true">
        <path d={direction === "left" ? "M15 6l-6 6 6 6" : "M9 6l6 6-6 6"} strokeLinecap="round" strokeLinejoin="round" />
      </svg>
    </button>
  );
}

function StatusBadge({ status }: { status?: AppelStatus }) {
  if (status === "done" || status === "validated") return <span className="text-green-600" aria-label="Appel fait">✓</span>;
  if (status === "pending") return <ClockIcon size={14} className="text-orange-500" aria-label="Appel à faire" />;
  return null;
}

function Empty({ icon, text }: { icon: React.ReactNode; text: string }) {
  return (
    <div className="flex flex-col items-center justify-center gap-2 py-16 text-slate-500">
      {icon}
      <p>{text}</p>
    </div>
  );
}

const CalendarIcon = () => (
  <svg viewBox="0 0 24 24" className="h-10 w-10" fill="none" stroke="currentColor" strokeWidth={1.5} aria-hidden="true">
    <rect x="3" y="5" width="18" height="16" rx="2" />
    <path d="M3 10h18M8 3v4M16 3v4" />
  </svg>
);
const PeopleIcon = () => (
  <svg viewBox="0 0 24 24" className="h-10 w-10" fill="none" stroke="currentColor" strokeWidth={1.5} aria-hidden="true">
    <circle cx="9" cy="8" r="3.5" />
    <path d="M2.5 20c.8-3.5 3.4-5.5 6.5-5.5s5.7 2 6.5 5.5M16 4.5a3.5 3.5 0 010 7M18 14.7c1.9.7 3.1 2.5 3.5 5.3" />
  </svg>
);

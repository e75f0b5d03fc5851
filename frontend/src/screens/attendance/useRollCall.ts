/**
 * The roll call of the selected lesson: its sheet (read once per lesson while the screen
 * lives, again after a "Valider"), the plain class list when the sheet cannot be read, the
 * changes not yet sent, and the two saves ("Valider", "Appel fait"). A save that fails keeps
 * every change and its error until the next attempt.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import type { DataAccess } from "../../core/dataAccess";
import { mapErrorForDisplay } from "../../core/errors";
import { recallAppelFait, rememberAppelFait } from "./appelFaitMemory";
import { hasStarted, isDone, isoDay, parseLessonDate, sheetFallback } from "./lessons";
import {
  buildStudentChanges,
  hasPending,
  newIdCounter,
  setLatenessMinutes,
  toggleAbsence,
  toggleFlag,
  type PendingChanges,
} from "./pending";
import type { AppelStatus, AttendanceSaveRequest, AttendanceSheet, ClassStudent, FlagKey, RollCallLesson, SheetStudent } from "./types";

const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

const byFrenchName = (a: { name: string }, b: { name: string }) => a.name.localeCompare(b.name, "fr");

export interface RollCallCallbacks {
  onStatus(lessonId: string, status: AppelStatus): void;
  onSaveError(error: unknown): void;
}

export function useRollCall(
  data: DataAccess,
  profileId: string | null,
  lesson: RollCallLesson | undefined,
  callbacks: RollCallCallbacks,
) {
  const sheets = useRef(new Map<string, AttendanceSheet>());
  const classLists = useRef(new Map<string, ClassStudent[]>());
  const takeId = useRef(newIdCounter());
  const [sheet, setSheet] = useState<AttendanceSheet | undefined>();
  const [sheetLoading, setSheetLoading] = useState(false);
  const [sheetError, setSheetError] = useState("");
  const [fallback, setFallback] = useState<ClassStudent[] | undefined>();
  const [pending, setPending] = useState<PendingChanges>({});
  const [validating, setValidating] = useState(false);
  const [toggling, setToggling] = useState(false);
  const [saveError, setSaveError] = useState("");
  const [appelFait, setAppelFait] = useState(false);
  const cb = useRef(callbacks);
  cb.current = callbacks;

  const lessonId = lesson?.id;
  useEffect(() => {
    setPending({});
    setSaveError("");
    setFallback(undefined);
    setSheetError("");
    if (!lesson) {
      setSheet(undefined);
      return;
    }
    // The school's pending list first; else what the teacher last declared here; else started = done.
    setAppelFait(lesson.appelStatus === "pending" ? false : (recallAppelFait(profileId, lesson.id) ?? isDone(lesson.appelStatus)));
    const cached = sheets.current.get(lesson.id);
    if (cached) {
      setSheet(cached);
      setSheetLoading(false);
      return;
    }
    let current = true;
    setSheet(undefined);
    setSheetLoading(true);
    const day = isoDay(parseLessonDate(lesson.startTime));
    data
      .fetchAttendanceSheet(lesson.id, day)
      .then((read) => {
        if (!current) return;
        const s = read;
        sheets.current.set(lesson.id, s);
        setSheet(s);
      })
      .catch(async () => {
        const decision = sheetFallback(lesson);
        if (decision.kind === "error") {
          if (current) setSheetError(decision.message);
          return;
        }
        try {
          let list = classLists.current.get(decision.classKey);
          if (!list) {
            list = (await data.fetchStudents(decision.classKey)).slice().sort(byFrenchName);
            classLists.current.set(decision.classKey, list);
          }
          if (current) setFallback(list);
        } catch (e) {
          if (current) setSheetError(errorText(e, "Impossible de charger les eleves"));
        }
      })
      .finally(() => {
        if (current) setSheetLoading(false);
      });
    return () => {
      current = false;
    };
    // A lesson is identified by its id; its other fields do not change while selected.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [data, lessonId]);

  const started = lesson ? hasStarted(lesson, new Date()) : false;

  const request = (appel: boolean, students: AttendanceSaveRequest["students"]): AttendanceSaveRequest => ({
    courseId: lesson!.id,
    appelFait: appel,
    date: isoDay(parseLessonDate(lesson!.startTime)),
    placeSaisieDebut: sheet?.saveMetadata?.placeSaisieDebut ?? 0,
    placeSaisieFin: sheet?.saveMetadata?.placeSaisieFin ?? 0,
    students,
  });

  /** Sends the pending changes; true when nothing is left to send. */
  const validate = useCallback(async (): Promise<boolean> => {
    if (!sheet || !lesson || !hasPending(pending) || validating) return !hasPending(pending);
    const students = buildStudentChanges(sheet, pending, takeId.current);
    if (students.length === 0) {
      setPending({});
      return true;
    }
    setValidating(true);
    setSaveError("");
    try {
      await data.saveAttendanceSheet(request(true, students));
      setPending({});
      sheets.current.delete(lesson.id);
      setAppelFait(true);
      rememberAppelFait(profileId, lesson.id, true);
      cb.current.onStatus(lesson.id, "done");
      try {
        const fresh = await data.fetchAttendanceSheet(lesson.id, isoDay(parseLessonDate(lesson.startTime)));
        sheets.current.set(lesson.id, fresh);
        setSheet(fresh);
      } catch {
        // The save went through; the sheet is read again when the lesson is selected again.
      }
      return true;
    } catch (e) {
      setSaveError(mapErrorForDisplay(e).message);
      cb.current.onSaveError(e);
      return false;
    } finally {
      setValidating(false);
    }
    // `request` reads the same sheet and lesson.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [data, sheet, lesson, pending, validating]);

  const toggleAppelFait = useCallback(async () => {
    if (!sheet || !lesson || toggling) return;
    const next = !appelFait;
    setToggling(true);
    try {
      await data.saveAttendanceSheet(request(next, []));
      setAppelFait(next);
      rememberAppelFait(profileId, lesson.id, next);
      cb.current.onStatus(lesson.id, next ? "done" : "pending");
    } catch (e) {
      cb.current.onSaveError(e);
    } finally {
      setToggling(false);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [data, sheet, lesson, toggling, appelFait]);

  return {
    sheet,
    sheetLoading,
    sheetError,
    fallback,
    pending,
    dirty: hasPending(pending),
    started,
    validating,
    toggling,
    saveError,
    appelFait,
    toggleAbsence: (s: SheetStudent) => setPending((p) => toggleAbsence(p, s)),
    toggleFlag: (s: SheetStudent, key: FlagKey) => setPending((p) => toggleFlag(p, s, key)),
    setMinutes: (s: SheetStudent, text: string) => setPending((p) => setLatenessMinutes(p, s.id, text)),
    cancel: () => {
      setPending({});
      setSaveError("");
    },
    validate,
    toggleAppelFait,
  };
}

/**
 * The roll call's changes not yet sent: kept relative to the sheet's own flags, so that undoing
 * a change removes it. Pure; the page holds the map in its state.
 */
import { ABSENCE_KIND_TYPES, flagKeyOf, LATENESS, otherColumns } from "./columns";
import type { AttendanceSheet, EventChange, FlagKey, Flags, SheetStudent, StudentChange } from "./types";

export interface StudentPending {
  flags: Flags;
  minutes?: number;
}
export type PendingChanges = Record<string, StudentPending>;

/** Reports that cannot stand with an absence. */
const CLEARED_BY_ABSENCE: FlagKey[] = ["infirmerie", "exclusion", "dispense"];

export const MIN_LATENESS = 1;
export const MAX_LATENESS = 120;

function cleaned(pending: PendingChanges, studentId: string, entry: StudentPending): PendingChanges {
  const next = { ...pending };
  if (Object.keys(entry.flags).length === 0 && entry.minutes === undefined) delete next[studentId];
  else next[studentId] = entry;
  return next;
}

/** The student as shown: the pending overrides over the sheet's flags. */
export function displayedFlags(student: SheetStudent, pending: PendingChanges): Flags {
  return { ...student.flags, ...pending[student.id]?.flags };
}

/** Flips one flag; back to the sheet's own value removes the override. */
export function toggleFlag(pending: PendingChanges, student: SheetStudent, key: FlagKey): PendingChanges {
  const entry: StudentPending = { ...pending[student.id], flags: { ...pending[student.id]?.flags } };
  const value = !displayedFlags(student, pending)[key];
  if (value === Boolean(student.flags[key])) delete entry.flags[key];
  else entry.flags[key] = value;
  if (key === "absence" && value) {
    for (const k of CLEARED_BY_ABSENCE) if (entry.flags[k] === true) delete entry.flags[k];
  }
  return cleaned(pending, student.id, entry);
}

export const toggleAbsence = (pending: PendingChanges, student: SheetStudent) => toggleFlag(pending, student, "absence");

/** Minutes of a lateness as typed; a text that is not a whole number clears them. */
export function setLatenessMinutes(pending: PendingChanges, studentId: string, text: string): PendingChanges {
  const entry: StudentPending = { ...pending[studentId], flags: { ...pending[studentId]?.flags } };
  const trimmed = text.trim();
  if (/^\d+$/.test(trimmed)) entry.minutes = Math.min(MAX_LATENESS, Math.max(MIN_LATENESS, Number(trimmed)));
  else delete entry.minutes;
  return cleaned(pending, studentId, entry);
}

export const hasPending = (pending: PendingChanges) => Object.keys(pending).length > 0;

/** Number of students absent once the pending changes apply. */
export function absentCount(students: SheetStudent[], pending: PendingChanges): number {
  return students.filter((s) => displayedFlags(s, pending).absence).length;
}

/** Present count shown: computed while changes are pending, else the sheet's own. */
export function presentCountShown(sheet: AttendanceSheet, pending: PendingChanges): number {
  if (!hasPending(pending)) return sheet.presentCount;
  return sheet.students.length - absentCount(sheet.students, pending);
}

/** Reports set for a student among the other columns. */
export function otherReportsCount(sheet: AttendanceSheet, flags: Flags): number {
  return otherColumns(sheet.saveMetadata?.columns ?? []).filter((c) => {
    const key = flagKeyOf(c);
    return key !== undefined && flags[key];
  }).length;
}

/**
 * The student changes a "Valider" sends: a new event for each report set, the deletion of the
 * recorded event for each report cleared. Minutes changed on a lateness already recorded send
 * nothing. `takeId` gives the next negative identifier.
 */
export function buildStudentChanges(
  sheet: AttendanceSheet,
  pending: PendingChanges,
  takeId: () => number,
): StudentChange[] {
  const meta = sheet.saveMetadata;
  const columns = meta?.columns ?? [];
  const changes: StudentChange[] = [];
  for (const student of sheet.students) {
    const entry = pending[student.id];
    if (!entry) continue;
    const events: EventChange[] = [];
    for (const [key, value] of Object.entries(entry.flags) as [FlagKey, boolean][]) {
      if (value === Boolean(student.flags[key])) continue;
      const column = columns.find((c) => flagKeyOf(c) === key);
      if (!column || !ABSENCE_KIND_TYPES.has(column.type)) continue;
      if (value) {
        const event: EventChange = {
          N: takeId(),
          G: column.type,
          E: 1,
          placeDebut: meta?.placeSaisieDebut ?? 0,
          placeFin: meta?.placeSaisieFin ?? 0,
          ouverte: false,
        };
        if (column.type === LATENESS) event.dureeRetard = entry.minutes ?? meta?.defaultRetardMinutes ?? 5;
        events.push(event);
        continue;
      }
      const recorded = student.events.find((e) => e.type === column.type);
      if (!recorded) continue;
      events.push({
        N: recorded.id,
        G: recorded.type,
        E: 3,
        placeDebut: recorded.placeDebut,
        placeFin: recorded.placeFin,
        ouverte: recorded.open,
        tabAbs: recorded.tabAbs,
      });
    }
    if (events.length === 0) continue;
    changes.push({
      N: student.id,
      L: student.name,
      E: 2,
      listeAbsences: events,
      listePunitions: [],
      listeDispenses: [],
      listeDemandesDispense: [],
    });
  }
  return changes;
}

/** A counter of new identifiers: -1000, -1001, ... shared by every save of the screen. */
export function newIdCounter(start = -1000): () => number {
  let next = start;
  return () => next--;
}

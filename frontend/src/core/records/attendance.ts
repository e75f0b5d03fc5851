/** Attendance sheet ("feuille d'appel") of one lesson, and the pending list. */

/** Column types: 13 absence, 14 lateness, 15 exclusion, 21 infirmary, 40 exemption, 41 punishment, 45 observation. */
export const COLUMN_TYPE = {
  absence: 13,
  retard: 14,
  exclusion: 15,
  infirmerie: 21,
  dispense: 40,
  punition: 41,
  observation: 45,
} as const;

export interface StudentFlags {
  absence: boolean;
  retard: boolean;
  infirmerie: boolean;
  punition: boolean;
  exclusion: boolean;
  dispense: boolean;
  observations: boolean;
  encouragements: boolean;
  defautsCarnet: boolean;
  leconNonApprise: boolean;
  oubliMateriel: boolean;
  travailNonFait: boolean;
}

export interface AttendanceEvent {
  id: string;
  type: number;
  placeDebut: number;
  placeFin: number;
  open: boolean;
  /** Sent back unchanged when the event is deleted. */
  tabAbs: { N: string; C: string; place: number; raison: number }[];
  retardMinutes?: number;
}

export interface SheetStudent {
  id: string;
  name: string;
  kind: number;
  flags: StudentFlags;
  previousAbsenceReason?: string;
  events: AttendanceEvent[];
}

export interface AttendanceColumn {
  id: string;
  type: number;
  label: string;
  active: boolean;
  genreObservation?: number;
}

export interface AttendanceSheet {
  students: SheetStudent[];
  appelDone: boolean;
  presentCount: number;
  totalCount: number;
  saveMetadata: {
    placeSaisieDebut: number;
    placeSaisieFin: number;
    columns: AttendanceColumn[];
    defaultRetardMinutes: number;
  };
}

/** A new event (E 1) or the deletion of a recorded one (E 3), in Pronote's own form. */
export type AttendanceEventChange =
  | { N: number; G: number; E: 1; placeDebut: number; placeFin: number; ouverte: false; dureeRetard?: number }
  | {
      N: string;
      G: number;
      E: 3;
      placeDebut: number;
      placeFin: number;
      ouverte: boolean;
      tabAbs: AttendanceEvent["tabAbs"];
    };

export interface AttendanceStudentChange {
  N: string;
  L: string;
  E: 2;
  listeAbsences: AttendanceEventChange[];
  listePunitions: [];
  listeDispenses: [];
  listeDemandesDispense: [];
}

/** What a save sends; `date` is the lesson's day as yyyy-mm-dd. */
export interface AttendanceSaveRequest {
  courseId: string;
  date: string;
  appelFait: boolean;
  placeSaisieDebut: number;
  placeSaisieFin: number;
  students: AttendanceStudentChange[];
}

export interface PendingLesson {
  /** The timetable lesson's `id`. */
  id: string;
  startDate?: string;
  subject?: string;
  className?: string;
  time?: string;
}

/** Lessons whose roll call or diary is still to be done. */
export interface PendingTasks {
  pendingAttendance: PendingLesson[];
  pendingCahier: PendingLesson[];
}

/** Classes, services, students and periods of the signed-in teacher. */

/** Kind 1 a class, 2 a group. */
export interface ClassRecord {
  id: string;
  name: string;
  kind: number;
}

export const CLASS_KIND = 1;
export const GROUP_KIND = 2;

/** One subject taught to one class or group. */
export interface ServiceRecord {
  id: string;
  name: string;
}

export interface StudentRecord {
  id: string;
  name: string;
  kind: number;
}

/** A term of the school year; `start` and `end` are ISO 8601 instants in UTC ("...Z"). */
export interface PeriodSummary {
  name: string;
  start: string;
  end: string;
}

/** A record as Pronote names it (identifier, kind, label), for the pure lookups. */
export interface EntityReference {
  N?: string;
  G?: number;
  L?: string;
}

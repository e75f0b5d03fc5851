/**
 * Shapes shared by the plain records that every data call returns (the native local functions
 * and the companion web API answer alike).
 */

/** A date-time of a plain record: "dd/mm/yyyy HH:MM" in Paris time (see ui/lessonDate.ts). */
export type PlainDateTime = string;

/** A Pronote date text passed through as sent (usually "dd/mm/yyyy"). */
export type PronoteDateText = string;

/** Subject of a lesson, a report card line or a diary resource. */
export interface SubjectRecord {
  id: string;
  name: string;
  inGroups: boolean;
}

/** A file or link attached by Pronote (kind 0 a link, 1 a file). */
export interface AttachmentRecord {
  kind: number;
  name: string;
  url: string;
  id: string;
}

/** A list reply that may come as a bare list or wrapped under `key`. */
export function listFrom<T>(reply: unknown, key: string): T[] {
  if (Array.isArray(reply)) return reply as T[];
  if (reply !== null && typeof reply === "object") {
    const inner = (reply as Record<string, unknown>)[key];
    if (Array.isArray(inner)) return inner as T[];
  }
  return [];
}

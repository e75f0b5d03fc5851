/** The spoken menu tree of the non-sighted mode. */
import type { DataAccess } from "../../../core/dataAccess";

export interface MenuNode {
  /** Root sections "edt", "notes", "bulletins", "messages", "cahier"; below them "edt-...", "notes-...", "bull-...", "msg-...", "cahier-...". */
  id: string;
  /** Spoken and listed. */
  label: string;
  /** Longer text, said on request and after moving onto a leaf. */
  detail?: string;
  /** Spelled instead of the label. */
  spellable?: string;
  /** Children already known. */
  children?: MenuNode[];
  /** Reads the children; once it succeeds they become `children` and the loader is dropped. */
  loader?: () => Promise<MenuNode[]>;
}

/** The data calls the tree reads with (the facade's own). */
export type MenuData = Pick<
  DataAccess,
  | "fetchTimetable"
  | "fetchClasses"
  | "fetchServices"
  | "fetchGrades"
  | "fetchStudents"
  | "fetchBulletin"
  | "fetchDiscussions"
  | "fetchDiscussionMessages"
  | "fetchResources"
  | "fetchResourceContent"
>;

/** The section a node belongs to: the part of its id before the first "-". */
export const sectionOf = (node: MenuNode): string => node.id.split("-")[0];

export const hasBelow = (node: MenuNode | null | undefined): boolean =>
  !!node && ((node.children !== undefined && node.children.length > 0) || node.loader !== undefined);

/**
 * The save request of the popover's inline diary editor: the lesson's first entry and its
 * first content, with the new description; a new entry and content when the lesson has none.
 */

export interface LoadedContent {
  id: string;
  category?: { id?: string | number; kind?: number };
  educationalPath?: number;
  themes?: unknown[];
  attachments?: { id: string; name: string; kind: number }[];
}

export interface LoadedEntry {
  id: string;
  noteNextSession?: string;
  privateComment?: string;
  contents?: LoadedContent[];
}

/** Identifiers of the records this save creates (the server gives the real ones). */
export const NEW_CONTENT_ID = -9000;
export const NEW_ENTRY_ID = -9001;

export function diarySaveRequest(courseId: string, weekNumber: number, entry: LoadedEntry | undefined, description: string) {
  const existing = entry?.contents?.[0];
  const content = existing
    ? {
        id: existing.id,
        operation: 2,
        category: { id: existing.category?.id ?? "0", kind: existing.category?.kind ?? 0 },
        educationalPath: existing.educationalPath ?? -1,
        themes: existing.themes ?? [],
        description,
        attachments: (existing.attachments ?? []).map((a) => ({ id: a.id, name: a.name, kind: a.kind, operation: 2 })),
      }
    : {
        id: NEW_CONTENT_ID,
        operation: 1,
        category: { id: 0, kind: 0 },
        educationalPath: -1,
        description,
        attachments: [],
      };
  return {
    courseId,
    weekNumber,
    entries: [
      {
        id: entry ? entry.id : NEW_ENTRY_ID,
        operation: entry ? 2 : 1,
        published: false,
        noteNextSession: entry?.noteNextSession ?? "",
        privateComment: entry?.privateComment ?? "",
        contents: [content],
        homework: [],
      },
    ],
    uploadedFiles: [],
  };
}

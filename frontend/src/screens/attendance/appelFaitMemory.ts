/**
 * What the teacher last declared with "Appel fait" (or "Valider") for a lesson, on this
 * machine. The attendance sheet does not say whether roll call was done, and the pending list
 * covers only recent lessons: without this, the switch would show an older started lesson as
 * done again right after the teacher turned it off. Kept per account and lesson in local
 * storage; only the latest entries are kept.
 */
const KEY = "kavel_appel_fait";
const LIMIT = 300;

type Memory = [string, boolean][];

function read(storage: Storage): Memory {
  try {
    const parsed = JSON.parse(storage.getItem(KEY) ?? "[]");
    return Array.isArray(parsed) ? parsed.filter((e) => Array.isArray(e) && typeof e[0] === "string" && typeof e[1] === "boolean") : [];
  } catch {
    return [];
  }
}

const entryKey = (profileId: string, lessonId: string) => `${profileId}|${lessonId}`;

export function recallAppelFait(profileId: string | null, lessonId: string, storage: Storage = localStorage): boolean | undefined {
  if (!profileId) return undefined;
  return read(storage).find(([k]) => k === entryKey(profileId, lessonId))?.[1];
}

export function rememberAppelFait(profileId: string | null, lessonId: string, value: boolean, storage: Storage = localStorage) {
  if (!profileId) return;
  const key = entryKey(profileId, lessonId);
  const kept = read(storage).filter(([k]) => k !== key);
  kept.push([key, value]);
  try {
    storage.setItem(KEY, JSON.stringify(kept.slice(-LIMIT)));
  } catch (e) {
    console.warn("[Attendance] appel fait not remembered:", e);
  }
}

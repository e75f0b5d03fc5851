/**
 * The open editor of one lesson's diary: loading the sheet, the teacher's edits, and the save.
 * A failed save keeps every edit with the error (the editor stays open); a successful one is
 * followed by a silent reload so that what it created is known by its real identifiers.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import type { DataAccess } from "../../core/dataAccess";
import { mapErrorForDisplay } from "../../core/errors";
import { afterSave, afterSilentReload, buildSaveRequest, noEdits, type DiaryTextRules, type EditorEdits } from "./editor";
import type { DiarySheet } from "./types";

export interface EditorTarget {
  courseId: string;
  weekNumber: number;
}

export function useDiaryEditor(
  data: DataAccess,
  target: EditorTarget | undefined,
  rules: DiaryTextRules,
  takeId: () => number,
  onSaved: () => void,
) {
  const [sheet, setSheet] = useState<DiarySheet | undefined>();
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState("");
  const [saveError, setSaveError] = useState("");
  const [saving, setSaving] = useState(false);
  const [edits, setEdits] = useState<EditorEdits>(noEdits);
  const [reloads, setReloads] = useState(0);
  // The next load follows a save: no placeholders, no error shown, no cached copy.
  const silentNext = useRef(false);
  const editsRef = useRef(edits);
  editsRef.current = edits;
  const savingRef = useRef(false);
  // A save whose silent reload did not arrive: the sheet does not yet know what that save
  // created, so the next save reads it first (else a new content would be created twice).
  const unconfirmed = useRef(false);
  // A sheet read back after a save: what that save created becomes the base of the edits.
  const adoptReadBack = useCallback((read: DiarySheet) => {
    unconfirmed.current = false;
    setSheet(read);
    setEdits((e) => afterSilentReload(e, read));
  }, []);

  const courseId = target?.courseId;
  const weekNumber = target?.weekNumber;
  // Another lesson starts from nothing: its own sheet, no edits, no reload pending.
  useEffect(() => {
    silentNext.current = false;
    unconfirmed.current = false;
    setEdits(noEdits());
    setSaveError("");
    setSheet(undefined);
  }, [courseId, weekNumber]);

  useEffect(() => {
    if (courseId === undefined || weekNumber === undefined) return;
    let current = true;
    const silent = silentNext.current;
    silentNext.current = false;
    if (!silent) {
      setLoading(true);
      setLoadError("");
    }
    data
      .cahierLoad(courseId, weekNumber, { fresh: silent })
      .then((read) => {
        if (!current) return;
        if (silent) adoptReadBack(read as DiarySheet);
        else setSheet(read as DiarySheet);
      })
      .catch((e) => {
        if (!current || silent) return;
        setLoadError(e instanceof Error && e.message ? mapErrorForDisplay(e).message : "Erreur de chargement");
      })
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [data, courseId, weekNumber, reloads, adoptReadBack]);

  /** Saves when something changed; true when nothing is left to save. */
  const saveIfDirty = useCallback(async (): Promise<boolean> => {
    if (!editsRef.current.dirty || !sheet || !target) return true;
    if (savingRef.current) return false;
    savingRef.current = true;
    setSaving(true);
    setSaveError("");
    try {
      let base = sheet;
      let sent = editsRef.current;
      if (unconfirmed.current) {
        base = (await data.cahierLoad(target.courseId, target.weekNumber, { fresh: true })) as DiarySheet;
        sent = afterSilentReload(editsRef.current, base);
        adoptReadBack(base);
      }
      const request = buildSaveRequest({ ...target, sheet: base, edits: sent, rules, takeId });
      await data.cahierSave(request as never);
      unconfirmed.current = true;
      // Edits typed while the save ran stay (and keep the editor dirty).
      setEdits((latest) => (latest === sent ? afterSave(latest) : { ...afterSave(sent), ...typedSince(sent, latest) }));
      silentNext.current = true;
      setReloads((n) => n + 1);
      onSaved();
      return true;
    } catch (e) {
      setSaveError(mapErrorForDisplay(e).message || "Erreur de sauvegarde");
      return false;
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  }, [data, sheet, target, rules, takeId, onSaved, adoptReadBack]);

  return { sheet, loading, loadError, saveError, setSaveError, saving, edits, setEdits, saveIfDirty };
}

/** What changed between the edits a save sent and the edits now on screen. */
function typedSince(sent: EditorEdits, now: EditorEdits): Partial<EditorEdits> {
  const changed: Partial<EditorEdits> = {};
  if (now.titleOverride !== sent.titleOverride) changed.titleOverride = now.titleOverride;
  if (now.textOverride !== sent.textOverride) changed.textOverride = now.textOverride;
  if (now.newTitle !== sent.newTitle) changed.newTitle = now.newTitle;
  if (now.newText !== sent.newText) changed.newText = now.newText;
  const addedSince = now.newHomework.filter((h) => !sent.newHomework.includes(h));
  if (addedSince.length) changed.newHomework = addedSince;
  if (Object.keys(changed).length) changed.dirty = true;
  return changed;
}

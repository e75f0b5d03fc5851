/**
 * The popover's inline diary editor: the lesson's first diary content as a title and a text,
 * saved when the popover or the editor closes. `save` resolves true when nothing is pending or
 * the save went through; a failed save keeps the edits and says so.
 */
import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from "react";
import { useDataAccess } from "../../core/dataAccess";
import { composeDescription, decomposeDescription } from "../../core/diaryText";
import type { DiaryEntry } from "../../core/records";
import { useToast } from "../../core/toast";
import { SpinnerIcon } from "../../shell/icons";
import { diarySaveRequest } from "./diarySave";

export interface DiaryEditorHandle {
  save: () => Promise<boolean>;
}

export const DiaryEditor = forwardRef<
  DiaryEditorHandle,
  { lessonId: string; weekNumber: number; onSeeAll: () => void; onSaved: () => void }
>(function DiaryEditor({ lessonId, weekNumber, onSeeAll, onSaved }, ref) {
  const data = useDataAccess();
  const { showError } = useToast();
  const [loading, setLoading] = useState(true);
  const [entry, setEntry] = useState<DiaryEntry | undefined>(undefined);
  const [title, setTitle] = useState("");
  const [text, setText] = useState("");
  const [failed, setFailed] = useState(false);
  const state = useRef({ loaded: false, dirty: false, saving: false, title: "", text: "", entry: undefined as DiaryEntry | undefined });

  useEffect(() => {
    let current = true;
    data.cahierLoad(lessonId, weekNumber).then(
      (sheet) => {
        if (!current) return;
        const first = sheet.entries?.[0];
        const parts = decomposeDescription(first?.contents?.[0]?.description ?? "");
        state.current = { ...state.current, loaded: true, entry: first, title: parts.title, text: parts.body };
        setEntry(first);
        setTitle(parts.title);
        setText(parts.body);
        setLoading(false);
      },
      (error: unknown) => {
        if (!current) return;
        showError(error);
        setLoading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [data, lessonId, weekNumber, showError]);

  useImperativeHandle(
    ref,
    () => ({
      async save() {
        const s = state.current;
        if (!s.dirty || !s.loaded || s.saving) return true;
        s.saving = true;
        try {
          await data.cahierSave(
            diarySaveRequest(lessonId, weekNumber, s.entry, composeDescription(s.title, s.text)) as Parameters<
              typeof data.cahierSave
            >[0],
          );
          s.dirty = false;
          setFailed(false);
          onSaved();
          return true;
        } catch {
          setFailed(true);
          return false;
        } finally {
          s.saving = false;
        }
      },
    }),
    [data, lessonId, weekNumber, onSaved],
  );

  if (loading) {
    return (
      <div role="status" className="flex items-center gap-2 py-3 text-sm text-slate-600">
        <SpinnerIcon size={16} className="text-indigo-600" aria-hidden="true" />
        Chargement...
      </div>
    );
  }
  const locked = entry?.locked === true;
  const homework = entry?.homework?.length ?? 0;
  return (
    <div className="space-y-2">
      <input
        type="text"
        value={title}
        disabled={locked}
        placeholder="Titre (facultatif)"
        aria-label="Titre"
        onChange={(e) => {
          setTitle(e.target.value);
          state.current.title = e.target.value;
          state.current.dirty = true;
        }}
        className="w-full rounded-md border border-slate-300 px-2 py-1.5 text-sm focus:border-indigo-500 focus:outline-none disabled:bg-slate-100"
      />
      <textarea
        rows={3}
        value={text}
        disabled={locked}
        placeholder="Saisir le contenu du cours..."
        aria-label="Contenu du cours"
        onChange={(e) => {
          setText(e.target.value);
          state.current.text = e.target.value;
          state.current.dirty = true;
        }}
        className="w-full resize-y rounded-md border border-slate-300 px-2 py-1.5 text-sm focus:border-indigo-500 focus:outline-none disabled:bg-slate-100"
      />
      {failed && (
        <p role="alert" className="text-xs font-semibold text-red-700">
          Enregistrement impossible : vos modifications sont conservées. Réessayez.
        </p>
      )}
      <div className="flex items-center justify-between gap-2">
        <span className="text-xs font-semibold text-amber-700">
          {homework > 0 ? `${homework} ${homework === 1 ? "travail" : "travaux"} à faire` : ""}
        </span>
        <button
          type="button"
          title="Ouvrir dans le cahier de textes"
          onClick={onSeeAll}
          className="rounded-md px-2 py-1 text-xs font-semibold text-indigo-700 hover:bg-indigo-50"
        >
          Voir tout
        </button>
      </div>
    </div>
  );
});

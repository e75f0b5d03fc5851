/**
 * The inline editor of a lesson's diary in its card: category, title and text of the lesson
 * content, attachments, homework to add or delete. Locked entries are read-only.
 */
import { useRef, useState } from "react";
import {
  addHomework,
  chooseCategory,
  deleteHomework,
  dropNewHomework,
  dropUpload,
  dueLabel,
  editText,
  editTitle,
  firstContent,
  firstEntry,
  isLocked,
  newDueLabel,
  presetDueDate,
  removeAttachment,
  shownCategory,
  shownTexts,
  type DiaryTextRules,
  type EditorEdits,
} from "./editor";
import { AlertIcon, CalendarIcon, PaperclipIcon, TrashIcon } from "../../shell/icons";
import { EDITOR_CATEGORIES, optionText } from "./categories";
import { AddHomeworkDialog, DeleteHomeworkDialog } from "./HomeworkDialogs";
import type { DiaryHomework, DiarySheet, SheetAttachment } from "./types";

export interface DiaryEditorProps {
  sheet: DiarySheet | undefined;
  loading: boolean;
  loadError: string;
  saveError: string;
  saving: boolean;
  edits: EditorEdits;
  setEdits: (change: (e: EditorEdits) => EditorEdits) => void;
  rules: DiaryTextRules;
  richText: (html: string) => string;
  takeId: () => number;
  /** Requests a save at once (after an attachment was removed). */
  requestSave: () => void;
  onSave: () => void;
  onDownload: (attachment: SheetAttachment) => void;
  /** Why files cannot be added here, when they cannot. */
  uploadUnavailable?: string;
  uploading: boolean;
  onUpload: (file: File) => void;
}

export function DiaryEditor(props: DiaryEditorProps) {
  const { sheet, edits, setEdits, rules } = props;
  const [adding, setAdding] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);
  const [confirmDelete, setConfirmDelete] = useState<DiaryHomework | null>(null);
  if (props.loading && !sheet) {
    return (
      <div className="space-y-2 py-2" role="status" aria-label="Chargement de l'éditeur">
        <div className="h-20 animate-pulse rounded-lg bg-slate-200" />
        <div className="h-14 animate-pulse rounded-lg bg-slate-200" />
      </div>
    );
  }
  if (props.loadError) {
    return (
      <p role="alert" className="flex items-center gap-2 py-3 text-sm text-red-700">
        <AlertIcon size={16} /> {props.loadError || "Erreur de chargement"}
      </p>
    );
  }
  const locked = isLocked(sheet);
  const content = firstContent(sheet);
  const entry = firstEntry(sheet);
  const { title, text } = shownTexts(sheet, edits, rules);
  const attachments = (content?.attachments ?? []).filter((a) => !edits.removedAttachments.includes(a.id));
  const homework = (entry?.homework ?? []).filter((h) => !edits.deletedHomework.includes(h.id));
  const field = "w-full rounded-lg border border-slate-300 bg-white px-3 py-2 text-sm text-slate-900 disabled:bg-slate-100";

  return (
    <div className="space-y-3 py-2" onClick={(e) => e.stopPropagation()}>
      <div className="space-y-2 rounded-lg border border-slate-200 bg-slate-50 p-3">
        <select
          aria-label="Catégorie"
          disabled={locked}
          value={shownCategory(sheet, edits)}
          onChange={(e) => setEdits((x) => chooseCategory(x, Number(e.target.value)))}
          className="max-w-full rounded-full border border-slate-300 bg-white px-3 py-1 text-sm"
        >
          {EDITOR_CATEGORIES.map((c) => (
            <option key={c.kind} value={c.kind}>
              {optionText(c)}
            </option>
          ))}
        </select>
        <input
          aria-label="Titre"
          placeholder="Titre (facultatif)"
          disabled={locked}
          value={title}
          onChange={(e) => setEdits((x) => editTitle(sheet, x, e.target.value))}
          className={field}
        />
        {locked ? (
          <div className="prose-sm text-sm text-slate-800" dangerouslySetInnerHTML={{ __html: props.richText(content?.description ?? "") }} />
        ) : (
          <textarea
            aria-label="Contenu du cours"
            placeholder="Saisir le contenu du cours..."
            rows={3}
            value={text}
            onChange={(e) => setEdits((x) => editText(sheet, x, e.target.value))}
            className={field}
          />
        )}
      </div>

      {(attachments.length > 0 || edits.pendingUploads.length > 0 || !locked) && (
        <div className="flex flex-wrap items-center gap-2">
          {attachments.map((a) => (
            <span key={a.id} className="group inline-flex items-center rounded-full border border-slate-300 bg-white text-sm">
              <button
                type="button"
                title={"Telecharger " + a.name}
                onClick={() => props.onDownload(a)}
                className="flex items-center gap-1 px-3 py-1 text-blue-700 hover:underline"
              >
                <PaperclipIcon size={14} /> {a.name}
              </button>
              {!locked && (
                <button
                  type="button"
                  title="Retirer"
                  aria-label={"Retirer " + a.name}
                  onClick={() => {
                    setEdits((x) => removeAttachment(x, a.id));
                    props.requestSave();
                  }}
                  className="px-2 text-slate-500 opacity-60 hover:text-red-600 group-hover:opacity-100"
                >
                  ×
                </button>
              )}
            </span>
          ))}
          {edits.pendingUploads.map((u) => (
            <span key={u.entityId} className="inline-flex items-center rounded-full border border-green-300 bg-green-50 text-sm text-green-800">
              <span className="px-3 py-1">{u.name}</span>
              <button type="button" title="Retirer" onClick={() => setEdits((x) => dropUpload(x, u.entityId))} className="px-2">
                ×
              </button>
            </span>
          ))}
          {!locked && (
            <span className="flex items-center gap-2">
              <button
                type="button"
                title="Joindre un fichier"
                disabled={Boolean(props.uploadUnavailable) || props.uploading}
                aria-describedby={props.uploadUnavailable ? "diary-upload-note" : undefined}
                onClick={() => chooser.current?.click()}
                className="shrink-0 whitespace-nowrap rounded-full border border-dashed border-slate-400 px-3 py-1 text-sm text-slate-700 disabled:cursor-not-allowed disabled:opacity-60"
              >
                {props.uploading ? "Envoi en cours..." : "Joindre un fichier"}
              </button>
              <input
                ref={chooser}
                type="file"
                hidden
                onChange={(e) => {
                  const file = e.target.files?.[0];
                  e.target.value = ""; // the same file can be chosen again
                  if (file) props.onUpload(file);
                }}
              />
              {props.uploadUnavailable && (
                <span id="diary-upload-note" className="text-xs text-slate-600">
                  {props.uploadUnavailable}
                </span>
              )}
            </span>
          )}
        </div>
      )}

      {(homework.length > 0 || edits.newHomework.length > 0 || !locked) && (
        <div className="space-y-2">
          <h4 className="text-sm font-semibold text-slate-800">Travaux a faire</h4>
          {homework.map((h) => (
            <div key={h.id} className="flex items-start gap-2 rounded-lg border border-amber-200 bg-amber-50 p-2 text-sm">
              <CalendarIcon size={16} className="mt-0.5 shrink-0 text-amber-700" />
              <div className="min-w-0 flex-1">
                <p className="font-medium text-amber-900">Pour le {dueLabel(h.deadline)}</p>
                <div className="line-clamp-2 text-slate-800" dangerouslySetInnerHTML={{ __html: props.richText(h.description) }} />
              </div>
              {!locked && (
                <button type="button" title="Supprimer" aria-label="Supprimer ce travail" onClick={() => setConfirmDelete(h)} className="px-1 text-slate-500 hover:text-red-600">
                  <TrashIcon size={16} />
                </button>
              )}
            </div>
          ))}
          {edits.newHomework.map((h) => (
            <div key={h.id} className="flex items-start gap-2 rounded-lg border border-green-200 bg-green-50 p-2 text-sm">
              <div className="min-w-0 flex-1">
                <p className="font-medium text-green-900">Pour le {newDueLabel(h.due)} (nouveau)</p>
                <p className="line-clamp-2 whitespace-pre-line text-slate-800">{h.text}</p>
              </div>
              <button type="button" title="Retirer" aria-label="Retirer ce travail" onClick={() => setEdits((x) => dropNewHomework(x, h.id))} className="px-1 text-slate-500 hover:text-red-600">
                ×
              </button>
            </div>
          ))}
          {!locked && (
            <button type="button" onClick={() => setAdding(true)} className="rounded-lg border border-slate-300 px-3 py-1.5 text-sm text-slate-800 hover:bg-slate-50">
              Ajouter un travail a faire
            </button>
          )}
        </div>
      )}

      {props.saveError && (
        <p role="alert" className="text-sm text-red-700">
          {props.saveError} — vos modifications sont conservées.
        </p>
      )}
      {!locked && (
        <div className="flex justify-end gap-2">
          <button
            type="button"
            disabled={!edits.dirty || props.saving}
            onClick={props.onSave}
            className="flex items-center gap-2 rounded-lg bg-blue-600 px-4 py-2 text-sm font-semibold text-white hover:bg-blue-700 disabled:opacity-50"
          >
            {props.saving ? "Enregistrement..." : props.saveError ? "Réessayer l'enregistrement" : "Enregistrer"}
          </button>
        </div>
      )}

      {adding && (
        <AddHomeworkDialog
          preset={presetDueDate(sheet?.defaultHomeworkDate)}
          onCancel={() => setAdding(false)}
          onAdd={(text, due) => {
            setEdits((x) => addHomework(x, { id: props.takeId(), text, due }));
            setAdding(false);
          }}
        />
      )}
      {confirmDelete && (
        <DeleteHomeworkDialog
          description={confirmDelete.description}
          onCancel={() => setConfirmDelete(null)}
          onConfirm={() => {
            setEdits((x) => deleteHomework(x, confirmDelete.id));
            setConfirmDelete(null);
          }}
        />
      )}
    </div>
  );
}

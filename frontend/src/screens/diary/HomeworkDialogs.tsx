/** The editor's two dialogs: adding a homework, confirming a deletion. */
import { useEffect, useRef, useState } from "react";
import { Modal } from "../../ui/Modal";
import { parseInert } from "../../core/diaryText";

const BUTTON = "w-full rounded-lg px-4 py-2 text-sm font-semibold disabled:opacity-50";

export function AddHomeworkDialog(props: { preset: string; onCancel(): void; onAdd(text: string, due: string): void }) {
  const [due, setDue] = useState(props.preset);
  const [text, setText] = useState("");
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => area.current?.focus(), []);
  return (
    <Modal
      open
      title="Ajouter un travail"
      onClose={props.onCancel}
      footer={
        <>
          <button
            type="button"
            disabled={!text.trim() || !due}
            onClick={() => props.onAdd(text.trim(), due)}
            className={`${BUTTON} bg-indigo-600 text-white hover:bg-indigo-700`}
          >
            Ajouter
          </button>
          <button type="button" onClick={props.onCancel} className={`${BUTTON} border border-slate-300 text-slate-800`}>
            Annuler
          </button>
        </>
      }
    >
      <label className="block font-medium text-slate-700">
        Pour le
        <input type="date" value={due} onChange={(e) => setDue(e.target.value)} className="mt-1 block w-full rounded-lg border border-slate-300 px-3 py-2 text-slate-900" />
      </label>
      <label className="mt-3 block font-medium text-slate-700">
        Description
        <textarea
          ref={area}
          rows={3}
          value={text}
          placeholder="Saisir le travail a effectuer..."
          onChange={(e) => setText(e.target.value)}
          className="mt-1 block w-full rounded-lg border border-slate-300 px-3 py-2 text-slate-900"
        />
      </label>
    </Modal>
  );
}

/** The first 100 characters of a description as plain text, "..." when longer. */
export function descriptionExcerpt(html: string): string {
  const plain = (parseInert(html.replace(/<br\s*\/?>/gi, " ")).textContent ?? "").trim();
  return plain.length > 100 ? plain.slice(0, 100) + "..." : plain;
}

export function DeleteHomeworkDialog(props: { description: string; onCancel(): void; onConfirm(): void }) {
  return (
    <Modal
      open
      title="Supprimer le travail ?"
      onClose={props.onCancel}
      footer={
        <>
          <button type="button" onClick={props.onConfirm} className={`${BUTTON} bg-red-600 text-white hover:bg-red-700`}>
            Supprimer
          </button>
          <button type="button" onClick={props.onCancel} className={`${BUTTON} border border-slate-300 text-slate-800`}>
            Annuler
          </button>
        </>
      }
    >
      <p className="text-slate-800">Ce travail a faire sera supprime lors de la sauvegarde.</p>
      <p className="mt-1 text-xs italic text-slate-600">{descriptionExcerpt(props.description)}</p>
    </Modal>
  );
}

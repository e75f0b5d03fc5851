/** The assessment form of the browser build: create, or change and delete one assessment. */
import { useState } from "react";
import { mapErrorForDisplay } from "../../core/errors";
import type { AssessmentRecord } from "../../core/records";
import { Modal } from "../../ui/Modal";
import { formDate, type AssessmentFields, type WriteSettings } from "./assessmentWrites";

const FIELD = "w-full rounded-lg border border-slate-300 px-2 py-1.5 text-sm text-slate-900 focus:border-indigo-500 focus:outline-none focus:ring-2 focus:ring-indigo-200";
const utcDay = (d: Date) => d.toISOString().slice(0, 10);

/** The form's first values: today and tomorrow (UTC calendar days), 20, 1; or the assessment's own. */
export function initialFields(assessment: AssessmentRecord | null, now = new Date()): AssessmentFields {
  const off = { isBonus: false, isLocked: false, rameneSur20: false, avecRemarques: false };
  if (!assessment)
    return { date: utcDay(now), publicationDate: utcDay(new Date(now.getTime() + 86400000)), name: "", scale: "20", coefficient: "1", ...off };
  return {
    date: formDate(assessment.date),
    publicationDate: formDate(assessment.publicationDate),
    name: assessment.name,
    scale: assessment.scale,
    coefficient: assessment.coefficient,
    ...off,
  };
}

const errorText = (e: unknown, fallback: string) => (e instanceof Error && e.message ? mapErrorForDisplay(e).message : fallback);

export function AssessmentEditor({
  assessment,
  settings,
  onSave,
  onDelete,
  onClose,
}: {
  /** null: a new assessment. */
  assessment: AssessmentRecord | null;
  settings: WriteSettings;
  onSave: (fields: AssessmentFields) => Promise<void>;
  onDelete: () => Promise<void>;
  onClose: () => void;
}) {
  const [fields, setFields] = useState(() => initialFields(assessment));
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<"saving" | "deleting" | null>(null);
  const [confirming, setConfirming] = useState(false);
  const set = <K extends keyof AssessmentFields>(key: K, value: AssessmentFields[K]) => setFields((f) => ({ ...f, [key]: value }));

  const save = async () => {
    if (!fields.date || !fields.publicationDate) return setError("Les dates sont requises.");
    setError(null);
    setBusy("saving");
    try {
      await onSave(fields);
    } catch (e) {
      setError(errorText(e, "Erreur lors de la sauvegarde"));
      setBusy(null);
    }
  };
  const remove = async () => {
    setBusy("deleting");
    try {
      await onDelete();
    } catch (e) {
      setError(errorText(e, "Erreur lors de la suppression"));
      setBusy(null);
    }
  };

  const box = (key: "isBonus" | "rameneSur20" | "avecRemarques" | "isLocked", label: string) => (
    <label className="flex items-center gap-2 text-sm text-slate-800">
      <input type="checkbox" checked={fields[key]} onChange={(e) => set(key, e.target.checked)} className="accent-indigo-600" />
      {label}
    </label>
  );
  const disabled = busy !== null;
  const footer = (
    <>
      <button type="button" disabled={disabled} onClick={save} className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-semibold text-white hover:bg-indigo-700 disabled:opacity-60">
        {busy === "saving" ? "Enregistrement..." : assessment ? "Enregistrer" : "Créer le devoir"}
      </button>
      {assessment &&
        (confirming ? (
          <>
            <button type="button" disabled={disabled} onClick={() => setConfirming(false)} className="rounded-lg px-4 py-2 text-sm text-slate-700 hover:bg-slate-100">
              Annuler
            </button>
            <button type="button" disabled={disabled} onClick={remove} className="rounded-lg bg-red-600 px-4 py-2 text-sm font-semibold text-white hover:bg-red-700 disabled:opacity-60">
              {busy === "deleting" ? "Suppression..." : "Confirmer la suppression"}
            </button>
          </>
        ) : (
          <button type="button" disabled={disabled} onClick={() => setConfirming(true)} className="rounded-lg px-4 py-2 text-sm font-semibold text-red-600 hover:bg-red-50">
            Supprimer ce devoir
          </button>
        ))}
    </>
  );
  return (
    <Modal open onClose={onClose} size="md" title={assessment ? "Modifier le devoir" : "Créer un devoir"} subtitle={`${settings.period.name} · ${settings.service.name}`} footer={footer}>
      <div className="flex flex-col gap-3">
        <div className="grid grid-cols-2 gap-2">
          <label className="text-xs font-semibold text-slate-600">
            Devoir du
            <input type="date" className={FIELD} value={fields.date} onChange={(e) => set("date", e.target.value)} />
          </label>
          <label className="text-xs font-semibold text-slate-600">
            Note publiée le
            <input type="date" className={FIELD} value={fields.publicationDate} onChange={(e) => set("publicationDate", e.target.value)} />
          </label>
        </div>
        <label className="text-xs font-semibold text-slate-600">
          Nom / commentaire
          <input type="text" className={FIELD} placeholder="ex : Interrogation écrite" value={fields.name} onChange={(e) => set("name", e.target.value)} />
        </label>
        <div className="grid grid-cols-2 gap-2">
          <label className="text-xs font-semibold text-slate-600">
            Notation sur
            <input type="number" min={0} step={0.5} className={FIELD} value={fields.scale} onChange={(e) => set("scale", e.target.value)} />
          </label>
          <label className="text-xs font-semibold text-slate-600">
            Coefficient
            <input type="number" min={0} step={0.25} className={FIELD} value={fields.coefficient} onChange={(e) => set("coefficient", e.target.value)} />
          </label>
        </div>
        {box("isBonus", "Facultatif / Comme un bonus")}
        {box("rameneSur20", "Ramener sur 20")}
        {box("avecRemarques", "Activer les remarques sur notes")}
        {box("isLocked", "Devoir verrouillé")}
        {error && <p className="text-sm text-red-600">{error}</p>}
      </div>
    </Modal>
  );
}

/** The question asked before unsaved edits would be dropped (closing it keeps editing). */
import type { LeaveChoice } from "./leaveGuard";
import { Modal } from "./Modal";

const BUTTON = "w-full rounded-lg px-4 py-2 text-sm font-semibold disabled:opacity-50";

export function UnsavedChangesDialog({
  canSave,
  saving,
  onChoose,
}: {
  canSave: boolean;
  saving: boolean;
  onChoose: (choice: LeaveChoice) => void;
}) {
  return (
    <Modal
      open
      title="Modifications non enregistrées"
      onClose={() => !saving && onChoose("stay")}
      footer={
        <>
          {canSave && (
            <button type="button" disabled={saving} onClick={() => onChoose("save")} className={`${BUTTON} bg-indigo-600 text-white hover:bg-indigo-700`}>
              {saving ? "Enregistrement..." : "Enregistrer"}
            </button>
          )}
          <button
            type="button"
            disabled={saving}
            onClick={() => onChoose("discard")}
            className={`${BUTTON} border border-red-300 text-red-700 hover:bg-red-50`}
          >
            Abandonner les modifications
          </button>
          <button type="button" disabled={saving} onClick={() => onChoose("stay")} className={`${BUTTON} border border-slate-300 text-slate-800 hover:bg-slate-50`}>
            Continuer la saisie
          </button>
        </>
      }
    >
      <p>Vos modifications n'ont pas encore été enregistrées. Que voulez-vous en faire ?</p>
    </Modal>
  );
}

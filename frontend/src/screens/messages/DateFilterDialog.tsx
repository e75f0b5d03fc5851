/** "Filtrer par date": the two bounds, the matching count, "Effacer" and "Appliquer". */
import { useState } from "react";
import type { Discussion } from "../../core/records/messaging";
import { parseLessonDate } from "../../ui/dates";
import { Modal } from "../../ui/Modal";
import { matchingCountText, withinDates } from "./filters";

export function DateFilterDialog({
  after,
  before,
  discussions,
  onApply,
  onClose,
}: {
  after: string;
  before: string;
  discussions: readonly Discussion[];
  onApply: (after: string, before: string) => void;
  onClose: () => void;
}) {
  const [from, setFrom] = useState(after);
  const [to, setTo] = useState(before);
  const count = discussions.filter((d) => withinDates(d.date ? parseLessonDate(d.date) : null, from, to)).length;
  const field = (label: string, value: string, set: (v: string) => void) => (
    <label className="block text-sm font-semibold text-slate-700">
      <span className="flex items-center justify-between">
        {label}
        {value && (
          <button type="button" className="text-xs font-normal text-indigo-700 underline" onClick={() => set("")}>
            Supprimer
          </button>
        )}
      </span>
      <input type="date" value={value} onChange={(e) => set(e.target.value)} className="mt-1 w-full rounded-md border border-slate-300 px-2 py-1.5 font-normal" />
    </label>
  );
  return (
    <Modal
      open
      onClose={onClose}
      title="Filtrer par date"
      footer={
        <>
          {(after || before || from || to) && (
            <button type="button" className="rounded-md border border-slate-300 px-3 py-1.5 text-sm" onClick={() => onApply("", "")}>
              Effacer
            </button>
          )}
          <button type="button" className="rounded-md bg-indigo-600 px-3 py-1.5 text-sm font-semibold text-white" onClick={() => onApply(from, to)}>
            Appliquer
          </button>
        </>
      }
    >
      <div className="space-y-3 py-2">
        {field("Après le", from, setFrom)}
        {field("Avant le", to, setTo)}
        {(from || to) && <p className="text-sm text-slate-600">{matchingCountText(count)}</p>}
      </div>
    </Modal>
  );
}

/**
 * The report card's student picker: previous and next buttons around a button with the
 * student's name that opens a searchable list (256 px wide, at most 288 px high). Picking a
 * student closes the list and clears the search; a press outside or Escape closes it.
 */
import { useEffect, useRef, useState } from "react";
import type { ClassStudent } from "./types";

const ARROW =
  "flex h-9 w-9 items-center justify-center rounded-lg border border-slate-300 bg-white text-slate-700 shadow-sm hover:bg-slate-50 disabled:cursor-not-allowed disabled:opacity-40";

export function StudentPicker({
  students,
  selected,
  onPick,
  disabled,
}: {
  /** Already in name order. */
  students: ClassStudent[];
  selected: string | undefined;
  onPick: (name: string) => void;
  disabled?: boolean;
}) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const box = useRef<HTMLDivElement>(null);
  const index = students.findIndex((s) => s.name === selected);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    document.addEventListener("pointerdown", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPress);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const pick = (name: string) => {
    setOpen(false);
    setSearch("");
    onPick(name);
  };
  const needle = search.toLowerCase();
  const matching = students.filter((s) => s.name.toLowerCase().includes(needle));
  return (
    <div className="flex items-center gap-1.5">
      <button
        type="button"
        className={ARROW}
        title="Élève précédent"
        aria-label="Élève précédent"
        disabled={disabled || index <= 0}
        onClick={() => pick(students[index - 1].name)}
      >
        ‹
      </button>
      <div ref={box} className="relative">
        <button
          type="button"
          aria-haspopup="listbox"
          aria-expanded={open}
          className="h-9 min-w-40 max-w-64 truncate rounded-lg border border-slate-300 bg-white px-3 text-left text-sm text-slate-800 shadow-sm hover:bg-slate-50"
          onClick={() => setOpen((o) => !o)}
        >
          {selected || "Élève..."}
        </button>
        {open && (
          <div className="absolute left-0 top-full z-40 mt-1 w-64 rounded-xl border border-slate-200 bg-white p-2 shadow-xl">
            <input
              autoFocus
              type="search"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              placeholder="Rechercher..."
              aria-label="Rechercher un élève"
              className="mb-1 w-full rounded-lg border border-slate-300 px-2 py-1.5 text-sm focus:border-indigo-500 focus:outline-none"
            />
            <ul role="listbox" aria-label="Élèves" className="max-h-[240px] overflow-y-auto">
              {matching.length === 0 && <li className="px-2 py-1.5 text-sm text-slate-500">Aucun résultat</li>}
              {matching.map((s) => (
                <li key={s.id || s.name} role="option" aria-selected={s.name === selected}>
                  <button
                    type="button"
                    onClick={() => pick(s.name)}
                    className={`w-full rounded-md px-2 py-1.5 text-left text-sm hover:bg-slate-100 ${s.name === selected ? "font-semibold text-blue-700" : "text-slate-800"}`}
                  >
                    {s.name}
                  </button>
                </li>
              ))}
            </ul>
          </div>
        )}
      </div>
      <button
        type="button"
        className={ARROW}
        title="Élève suivant"
        aria-label="Élève suivant"
        disabled={disabled || index < 0 || index >= students.length - 1}
        onClick={() => pick(students[index + 1].name)}
      >
        ›
      </button>
    </div>
  );
}

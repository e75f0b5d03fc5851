/**
 * The class (or group) selector and the period selector of the gradebook and the report cards.
 * Classes and groups are offered under "Classes" and "Groupes" when there is a group.
 */
import type { NamedClass } from "./classSelection";

const SELECT =
  "h-9 rounded-lg border border-slate-300 bg-white px-2 text-sm text-slate-800 shadow-sm focus:border-indigo-500 focus:ring-2 focus:ring-indigo-200 disabled:opacity-60";

export function ClassSelect({
  classes,
  value,
  onChange,
  disabled,
}: {
  classes: NamedClass[];
  value: string | undefined;
  onChange: (id: string) => void;
  disabled?: boolean;
}) {
  const groups = classes.filter((c) => c.kind === 2);
  const options = (list: NamedClass[]) =>
    list.map((c) => (
      <option key={c.id} value={c.id}>
        {c.name}
      </option>
    ));
  return (
    <label className="flex items-center gap-1.5">
      <span className="sr-only">Classe</span>
      <select
        className={SELECT + " min-w-24"}
        value={value ?? ""}
        disabled={disabled || classes.length === 0}
        onChange={(e) => onChange(e.target.value)}
      >
        {value === undefined && <option value="">Classe…</option>}
        {groups.length ? (
          <>
            <optgroup label="Classes">{options(classes.filter((c) => c.kind !== 2))}</optgroup>
            <optgroup label="Groupes">{options(groups)}</optgroup>
          </>
        ) : (
          options(classes)
        )}
      </select>
    </label>
  );
}

export function PeriodSelect({
  periods,
  value,
  onChange,
  disabled,
}: {
  periods: string[];
  value: string | undefined;
  onChange: (name: string) => void;
  disabled?: boolean;
}) {
  if (periods.length === 0) return null;
  return (
    <label className="flex items-center gap-1.5">
      <span className="sr-only">Période</span>
      <select className={SELECT} value={value ?? ""} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
        {(value === undefined || !periods.includes(value)) && <option value={value ?? ""}>{value ?? "Période…"}</option>}
        {periods.map((p) => (
          <option key={p} value={p}>
            {p}
          </option>
        ))}
      </select>
    </label>
  );
}

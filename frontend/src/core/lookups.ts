/**
 * Designating a class, service, student or period by identifier or by name, on lists already in
 * the page. Pure: no round trip to the core.
 */
import type { PeriodSummary } from "./records";

/** A record with a label: plain records (`id`, `name`) or Pronote's own form (`N`, `L`). */
type Named = { id?: string; name?: string; N?: string; L?: string };

const idOf = (entity: Named) => entity.id ?? entity.N ?? "";
const labelOf = (entity: Named) => (entity.name ?? entity.L ?? "").toLowerCase();

export function findClassById<T extends Named>(list: readonly T[], id: string): T | undefined {
  return list.find((entity) => idOf(entity) === id);
}

const noBlanks = (text: string) => text.replace(/\s+/g, "");

/**
 * The best name match, rules in order (first match of the first rule that matches wins): same
 * label; label contains the name; name contains the label; same once blanks are removed.
 * Comparisons ignore case. So "4B" picks 4B over 4B1, and 4B1 over 4.
 */
export function findEntityByName<T extends Named>(list: readonly T[], name: string): T | undefined {
  const wanted = name.toLowerCase();
  const rules: ((label: string) => boolean)[] = [
    (label) => label === wanted,
    (label) => label.includes(wanted),
    (label) => wanted.includes(label),
    (label) => noBlanks(label) === noBlanks(wanted),
  ];
  for (const rule of rules) {
    const found = list.find((entity) => rule(labelOf(entity)));
    if (found) return found;
  }
  return undefined;
}

/**
 * The period a screen means: the one named (ignoring case); else the current one; else the last
 * one already ended; else the first.
 */
export function resolvePeriod(
  periods: readonly PeriodSummary[],
  name?: string,
  now: Date = new Date(),
): PeriodSummary | undefined {
  if (name) {
    const named = periods.find((p) => p.name.toLowerCase() === name.toLowerCase());
    if (named) return named;
  }
  const t = now.getTime();
  const current = periods.find((p) => Date.parse(p.start) <= t && t <= Date.parse(p.end));
  if (current) return current;
  const ended = periods.filter((p) => Date.parse(p.end) < t);
  return ended.length > 0 ? ended[ended.length - 1] : periods[0];
}

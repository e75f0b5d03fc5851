/**
 * Which class and period a screen starts on (gradebook, report cards): the page address first,
 * then the teacher's remembered choice, then the first of the list. A class named only by its
 * name (address `class`, remembered `className`) is found ignoring case; one name is tried,
 * the remembered one before the address's.
 */
export interface NamedClass {
  id: string;
  name: string;
  kind?: number;
}

export interface SelectionMemory {
  classId?: string;
  className?: string;
  period?: string;
}

export interface AddressSelection {
  classId?: string;
  className?: string;
  period?: string;
}

const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);

/** The remembered record as stored (anything unreadable is left out). */
export function readMemory(stored: Record<string, unknown>): SelectionMemory {
  return { classId: text(stored.classId), className: text(stored.className), period: text(stored.period) };
}

/** The class wanted before the list is known: the address's identifier, else the remembered one. */
export const wantedClassId = (address: AddressSelection, memory: SelectionMemory) => address.classId ?? memory.classId;

/**
 * The class to show once the list is known. `remember` is true when it was found by name, so
 * that its identifier is remembered from now on.
 */
export function resolveClass(
  classes: NamedClass[],
  wantedId: string | undefined,
  memory: SelectionMemory,
  address: AddressSelection,
): { id: string; remember: boolean } | null {
  if (wantedId && classes.some((c) => c.id === wantedId)) return { id: wantedId, remember: false };
  const name = (memory.className ?? address.className)?.toLowerCase();
  const byName = name === undefined ? undefined : classes.find((c) => c.name.toLowerCase() === name);
  if (byName) return { id: byName.id, remember: true };
  return classes.length ? { id: classes[0].id, remember: false } : null;
}

/** The period wanted at start: the address's, else the remembered one (else the first, once known). */
export const wantedPeriod = (address: AddressSelection, memory: SelectionMemory) => address.period ?? memory.period;

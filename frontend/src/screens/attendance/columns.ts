/** Which sheet column means what on the roll-call screen. Pure. */
import type { FlagKey, SheetColumn } from "./types";

export const ABSENCE = 13;
export const LATENESS = 14;
const HIDDEN = 77;

/** Only columns of these types can be changed from the roll call. */
export const ABSENCE_KIND_TYPES = new Set([13, 14, 21, 41, 15, 40, 45]);

const BY_TYPE: Record<number, FlagKey> = {
  13: "absence",
  14: "retard",
  21: "infirmerie",
  41: "punition",
  15: "exclusion",
  40: "dispense",
};

/** Observation flags found from a label, first match wins. */
function observationByLabel(lower: string, order: [string[], FlagKey][]): FlagKey | undefined {
  for (const [words, key] of order) if (words.some((w) => lower.includes(w))) return key;
  return undefined;
}

const LESSON_EQUIPMENT_WORK: [string[], FlagKey][] = [
  [["leçon", "lecon"], "leconNonApprise"],
  [["matériel", "materiel"], "oubliMateriel"],
  [["travail"], "travailNonFait"],
];

const ANY_OBSERVATION: [string[], FlagKey][] = [
  [["observation"], "observations"],
  [["encouragement"], "encouragements"],
  [["carnet", "carte"], "defautsCarnet"],
  ...LESSON_EQUIPMENT_WORK,
];

/** The flag a column sets, or undefined when it has none. */
export function flagKeyOf(column: Pick<SheetColumn, "type" | "label" | "genreObservation">): FlagKey | undefined {
  if (column.type !== 45) return BY_TYPE[column.type];
  const lower = (column.label ?? "").toLowerCase();
  switch (column.genreObservation) {
    case 0:
      return "defautsCarnet";
    case 1:
      return "observations";
    case 2:
      return "encouragements";
    case 3:
      return observationByLabel(lower, LESSON_EQUIPMENT_WORK);
    default:
      return observationByLabel(lower, ANY_OBSERVATION);
  }
}

/** The columns offered besides presence: active, neither absence nor the hidden type. */
export function otherColumns(columns: SheetColumn[]): SheetColumn[] {
  return columns.filter((c) => c.active && c.type !== ABSENCE && c.type !== HIDDEN);
}

/** A column's label as shown: without a leading "X " (any case). */
export function columnLabel(column: SheetColumn): string {
  return column.label.replace(/^x /i, "");
}

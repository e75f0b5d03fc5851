/** Lesson-content categories: the editor's choices and the labels on the cards. */

/** The editor's options, in order: the kind sent, the label and Pronote's icon text. */
export const EDITOR_CATEGORIES: { kind: number; label: string; icon?: string }[] = [
  { kind: 0, label: "Aucune" },
  { kind: 1, label: "Cours" },
  { kind: 2, label: "Correction" },
  { kind: 3, label: "Devoir sur table", icon: "DS" },
  { kind: 4, label: "Interrogation orale" },
  { kind: 5, label: "Travaux dirigés" },
  { kind: 6, label: "Travaux pratiques" },
  { kind: 7, label: "Évaluation de compétences", icon: "EVA" },
  { kind: 8, label: "Enseignements pratiques interdisciplinaires", icon: "EPI" },
  { kind: 9, label: "Accompagnement Personnalisé", icon: "AP" },
  { kind: 12, label: "Visio" },
];

export const optionText = (c: { label: string; icon?: string }) => (c.icon ? `${c.icon} — ${c.label}` : c.label);

const CARD_LABELS: Record<number, string> = {
  1: "Cours",
  2: "Correction",
  3: "Devoir sur table",
  4: "Interrogation orale",
  5: "TD",
  6: "TP",
  7: "Evaluation de competences",
  8: "EPI",
  9: "AP",
  12: "Visio",
};

/** The pill of a published content: its category's short label, Pronote's own text for others. */
export function cardCategoryLabel(category: number | undefined, categoryText?: string): string {
  if (!category) return "";
  return CARD_LABELS[category] ?? categoryText ?? "";
}

/** The four accessibility profiles as offered on the page, in their order. */

export interface AccessibilityProfile {
  value: number;
  title: string;
  description: string;
}

export const NON_SIGHTED_PROFILE = 2;

export const PROFILES: AccessibilityProfile[] = [
  { value: 0, title: "Standard", description: "Affichage par défaut" },
  { value: 1, title: "Mal-voyant", description: "Gros texte, contraste élevé" },
  { value: NON_SIGHTED_PROFILE, title: "Non-voyant", description: "Navigation vocale complète" },
  { value: 3, title: "Troubles dys", description: "Police adaptée, espacement accru" },
];

/** The profile an arrow key leads to from `value`: the list wraps both ways. */
export function neighbourProfile(value: number, key: string): number | null {
  const step = key === "ArrowDown" || key === "ArrowRight" ? 1 : key === "ArrowUp" || key === "ArrowLeft" ? -1 : 0;
  if (step === 0) return null;
  const index = Math.max(0, PROFILES.findIndex((p) => p.value === value));
  return PROFILES[(index + step + PROFILES.length) % PROFILES.length].value;
}

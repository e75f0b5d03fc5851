const TITLES = new Set(["m.", "mme", "mme.", "mlle", "mlle.", "mr", "mr.", "dr", "dr.", "pr", "pr."]);

/** Up to two capital initials of a person's name, courtesy titles left out; "??" when nothing is left. */
export function initials(name: string | null | undefined): string {
  const words = (name ?? "").split(/\s+/).filter((word) => word !== "" && !TITLES.has(word.toLowerCase()));
  if (words.length === 0) return "??";
  return words
    .map((word) => Array.from(word)[0])
    .join("")
    .toUpperCase()
    .slice(0, 2);
}

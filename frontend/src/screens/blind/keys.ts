/**
 * The key table of the mode. Digits, E, H, ?, F1, R, D and the type-ahead do nothing while
 * Control, Alt or Meta is held; the moves still work.
 */
export type KeyAction =
  | { kind: "jump"; index: number }
  | { kind: "prev" | "next" | "enter" | "back" | "details" | "first" | "last" | "nextWeek" | "prevWeek" }
  | { kind: "spell" | "help" | "repeat" | "reserved" }
  | { kind: "type"; char: string };

export interface KeyPress {
  key: string;
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
}

const MOVES: Record<string, KeyAction> = {
  ArrowLeft: { kind: "prev" },
  ArrowRight: { kind: "next" },
  ArrowDown: { kind: "enter" },
  Enter: { kind: "enter" },
  ArrowUp: { kind: "back" },
  Escape: { kind: "back" },
  Backspace: { kind: "back" },
  " ": { kind: "details" },
  Home: { kind: "first" },
  End: { kind: "last" },
  "+": { kind: "nextWeek" },
  PageDown: { kind: "nextWeek" },
  "-": { kind: "prevWeek" },
  PageUp: { kind: "prevWeek" },
};

const LETTERS: Record<string, KeyAction> = {
  e: { kind: "spell" },
  h: { kind: "help" },
  "?": { kind: "help" },
  F1: { kind: "help" },
  r: { kind: "repeat" },
  d: { kind: "reserved" },
};

/** The action of a key, or null for a key the mode leaves alone. */
export function keyAction(press: KeyPress): KeyAction | null {
  const move = MOVES[press.key];
  if (move) return move;
  const modified = press.ctrlKey || press.altKey || press.metaKey;
  if (modified) return null;
  if (/^[0-9]$/.test(press.key)) return { kind: "jump", index: press.key === "0" ? 9 : Number(press.key) - 1 };
  const letter = LETTERS[press.key.length === 1 ? press.key.toLowerCase() : press.key];
  if (letter) return letter;
  if ([...press.key].length === 1) return { kind: "type", char: press.key };
  return null;
}

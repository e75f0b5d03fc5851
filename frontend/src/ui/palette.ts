/**
 * Name colours: every class, group or subject name gets one of twelve hues, always the same for
 * the same name (ignoring case), so a class looks alike on every screen.
 *
 *   const style = paletteFor("4B");   style.block, style.text, style.accent...
 *   const style = lessonPalette(lesson) ?? NEUTRAL_STYLE;
 */
import type { LessonItem } from "../core/records";

export interface PaletteStyle {
  hue: string;
  /** Colour of the hue, as a CSS colour. */
  accent: string;
  /** Very light tint background, light border, dark text (Tailwind classes). */
  block: string;
  /** Left border in the accent colour. */
  leftBorder: string;
  /** Text in the hue (for a class name). */
  text: string;
  /** Hover tint. */
  hover: string;
}

// Written out in full so that the style sheet builder finds every class.
export const HUES: readonly PaletteStyle[] = [
  { hue: "blue", accent: "#60a5fa", block: "bg-blue-50 border-blue-200 text-blue-900", leftBorder: "border-l-blue-400", text: "text-blue-700", hover: "hover:bg-blue-100" },
  { hue: "rose", accent: "#fb7185", block: "bg-rose-50 border-rose-200 text-rose-900", leftBorder: "border-l-rose-400", text: "text-rose-700", hover: "hover:bg-rose-100" },
  { hue: "amber", accent: "#fbbf24", block: "bg-amber-50 border-amber-200 text-amber-900", leftBorder: "border-l-amber-400", text: "text-amber-700", hover: "hover:bg-amber-100" },
  { hue: "violet", accent: "#a78bfa", block: "bg-violet-50 border-violet-200 text-violet-900", leftBorder: "border-l-violet-400", text: "text-violet-700", hover: "hover:bg-violet-100" },
  { hue: "emerald", accent: "#34d399", block: "bg-emerald-50 border-emerald-200 text-emerald-900", leftBorder: "border-l-emerald-400", text: "text-emerald-700", hover: "hover:bg-emerald-100" },
  { hue: "orange", accent: "#fb923c", block: "bg-orange-50 border-orange-200 text-orange-900", leftBorder: "border-l-orange-400", text: "text-orange-700", hover: "hover:bg-orange-100" },
  { hue: "cyan", accent: "#22d3ee", block: "bg-cyan-50 border-cyan-200 text-cyan-900", leftBorder: "border-l-cyan-400", text: "text-cyan-700", hover: "hover:bg-cyan-100" },
  { hue: "purple", accent: "#c084fc", block: "bg-purple-50 border-purple-200 text-purple-900", leftBorder: "border-l-purple-400", text: "text-purple-700", hover: "hover:bg-purple-100" },
  { hue: "pink", accent: "#f472b6", block: "bg-pink-50 border-pink-200 text-pink-900", leftBorder: "border-l-pink-400", text: "text-pink-700", hover: "hover:bg-pink-100" },
  { hue: "indigo", accent: "#818cf8", block: "bg-indigo-50 border-indigo-200 text-indigo-900", leftBorder: "border-l-indigo-400", text: "text-indigo-700", hover: "hover:bg-indigo-100" },
  { hue: "teal", accent: "#2dd4bf", block: "bg-teal-50 border-teal-200 text-teal-900", leftBorder: "border-l-teal-400", text: "text-teal-700", hover: "hover:bg-teal-100" },
  { hue: "red", accent: "#f87171", block: "bg-red-50 border-red-200 text-red-900", leftBorder: "border-l-red-400", text: "text-red-700", hover: "hover:bg-red-100" },
];

/** For a lesson without a subject name. */
export const NEUTRAL_STYLE: PaletteStyle = {
  hue: "neutral",
  accent: "#94a3b8",
  block: "bg-slate-100 border-slate-300 text-slate-800",
  leftBorder: "border-l-slate-400",
  text: "text-slate-700",
  hover: "hover:bg-slate-200",
};

/** A canceled lesson: struck through in muted colours that stay readable (a faded block would not be). */
export const CANCELED_STYLE: PaletteStyle = {
  ...NEUTRAL_STYLE,
  block: "bg-slate-50 border-slate-300 text-slate-600 line-through",
  hover: "hover:bg-slate-100",
};

/** h = h × 31 + c over the UTF-16 code units of the upper-cased name, as a signed 32-bit integer. */
export function nameHash(name: string): number {
  const upper = name.toUpperCase();
  let h = 0;
  for (let i = 0; i < upper.length; i++) h = (Math.imul(h, 31) + upper.charCodeAt(i)) | 0;
  return h;
}

/** 0 to 11; the absolute value cannot overflow in a double, so the smallest hash gives 2^31 mod 12. */
export function hueIndex(name: string): number {
  return Math.abs(nameHash(name)) % HUES.length;
}

export function paletteFor(name: string): PaletteStyle {
  return HUES[hueIndex(name)];
}

/** The subject name, then the lesson's group names; null when the lesson has no subject name. */
export function lessonPaletteKey(lesson: Pick<LessonItem, "subject" | "groupNames">): string | null {
  const subject = lesson.subject?.name;
  if (!subject) return null;
  return lesson.groupNames.length > 0 ? subject + " " + lesson.groupNames.join(" ") : subject;
}

export function lessonPalette(lesson: Pick<LessonItem, "subject" | "groupNames">): PaletteStyle {
  const key = lessonPaletteKey(lesson);
  return key === null ? NEUTRAL_STYLE : paletteFor(key);
}

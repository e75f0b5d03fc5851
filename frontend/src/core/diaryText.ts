/**
 * How a lesson content's title and text, edited as two plain texts, are stored in Pronote as one
 * HTML description, and read back. The timetable's lesson popover and the class diary share it.
 *
 *   composeDescription("Fractions", "Exercices 1 et 2\nCorrection")
 *     → <div style="font-family: Arial; font-size: 13px;"><b>Fractions</b><br>Exercices 1 et 2<br>Correction</div>
 *   decomposeDescription(that) → { title: "Fractions", body: "Exercices 1 et 2\nCorrection" }
 */

const LINE_BREAK = /\r\n|\r|\n/g;

/**
 * Typed text as HTML text. Besides "<", "&" is escaped too: a teacher who types "&lt;" or
 * "&amp;" must read it back as typed.
 */
const escapeText = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;");

export function composeDescription(title: string, body: string): string {
  const heading = title ? "<b>" + escapeText(title) + "</b><br>" : "";
  return (
    '<div style="font-family: Arial; font-size: 13px;">' + heading + escapeText(body).replace(LINE_BREAK, "<br>") + "</div>"
  );
}

/** Every style attribute written between double quotes, with the blanks before it. */
const STYLE_ATTRIBUTE = /\s*style\s*=\s*"[^"]*"/gi;

/**
 * Pronote's HTML without its inline styles. Only its text and plain formatting are ever used,
 * and a parse of style attributes would be reported by the page's content policy, which
 * refuses them.
 */
export function withoutStyleAttributes(html: string): string {
  return html.replace(STYLE_ATTRIBUTE, "");
}

/** Parsed without running anything: no script, no image load, no handler, no style. */
export function parseInert(html: string): HTMLElement {
  return new DOMParser().parseFromString(withoutStyleAttributes(html), "text/html").body;
}

function brToLineBreaks(root: Element): void {
  for (const br of [...root.querySelectorAll("br")]) br.replaceWith("\n");
}

export function decomposeDescription(description: string): { title: string; body: string } {
  const container = parseInert(description ?? "");
  const element = container.firstElementChild ?? container;
  const first = element.firstChild;
  if (first instanceof Element && first.tagName === "B") {
    const title = first.textContent ?? "";
    first.remove();
    const next = element.firstChild;
    if (next instanceof Element && next.tagName === "BR") next.remove();
    brToLineBreaks(element);
    return { title, body: (element.textContent ?? "").replace(/^\s+/, "") };
  }
  brToLineBreaks(container);
  return { title: "", body: container.textContent ?? "" };
}

/**
 * Description of a new homework item from the dialog's one text: line breaks (and "<br>" typed
 * by the teacher) become line-break elements, the rest is escaped.
 */
export function newHomeworkDescription(text: string): string {
  const lines = text.split(/\r\n|\r|\n|<br\s*\/?>/i);
  return "<div>" + lines.map(escapeText).join("<br>") + "</div>";
}

/**
 * The only way HTML that comes from Pronote (diary contents, homework, messages) reaches the
 * page: inline styles are dropped (Pronote's fonts and colours clash with ours), then the
 * sanitiser keeps only plain formatting elements and a few attributes. Scripts, event
 * handlers, "javascript:" links, SVG, style sheets and frames never get through.
 *
 *   <RichText html={content.description} className="text-sm" />
 */
import DOMPurify from "dompurify";
import { withoutStyleAttributes } from "../core/diaryText";
import "./ui.css";

const ALLOWED_TAGS = [
  "p", "br", "div", "span", "b", "strong", "i", "em", "u", "s", "ul", "ol", "li",
  "h1", "h2", "h3", "h4", "a", "img", "table", "thead", "tbody", "tr", "th", "td",
  "blockquote", "pre", "code", "hr", "sub", "sup",
];
const ALLOWED_ATTR = ["href", "target", "rel", "src", "alt", "width", "height", "colspan", "rowspan"];

export function sanitizeRichText(html: string): string {
  return DOMPurify.sanitize(withoutStyleAttributes(html), {
    ALLOWED_TAGS,
    ALLOWED_ATTR,
    // Attributes outside the list (data-*, aria-*) go too.
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
  });
}

export function RichText({ html, className = "" }: { html: string; className?: string }) {
  return <div className={"kavel-rich-text break-words " + className} dangerouslySetInnerHTML={{ __html: sanitizeRichText(html) }} />;
}

/** The thread of an open discussion: messages oldest first, their dates, the provisional reply. */
import { sentMessages, type Message, type MessageListReply } from "../../core/records/messaging";
import { lessonDateText } from "../../ui/dates";

export interface ThreadMessage {
  /** Stable key for drawing. */
  key: string;
  /** "Moi" when the teacher wrote it. */
  author: string;
  /** dd/mm/yyyy HH:MM (or the companion's date text). */
  date: string;
  content: string;
  files: unknown[];
  /** Shown while its send is under way. */
  provisional?: boolean;
}

function authorOf(message: Message): string {
  const author = message.author;
  if (author && typeof author === "object") return author.name || "Moi";
  return typeof author === "string" && author ? author : "Moi";
}

/** The reply's sent messages (or the reply when it is a list), oldest first. */
export function threadFromReply(reply: MessageListReply | null | undefined): ThreadMessage[] {
  return sentMessages(reply)
    .map((m, i) => ({
      key: m.id || "m" + i,
      author: authorOf(m),
      date: m.creationDate || m.date || "",
      content: typeof m.content === "string" ? m.content : "",
      files: Array.isArray(m.files) ? m.files : [],
    }))
    .reverse();
}

/**
 * Whether the teacher may write in this discussion: not closed, not refused by the companion,
 * and, on the desktop, Pronote gave the discussion a send button (`sendAction`).
 */
export function canReplyTo(
  discussion: { closed?: boolean; canReply?: boolean },
  reply: unknown,
  native: boolean,
): boolean {
  if (discussion.closed || discussion.canReply === false) return false;
  if (native && reply && typeof reply === "object" && !Array.isArray(reply)) {
    return (reply as { sendAction?: number }).sendAction != null;
  }
  return true;
}

const two = (n: number) => String(n).padStart(2, "0");

export function provisionalMessage(text: string, now: Date): ThreadMessage {
  return { key: "provisional-" + now.getTime(), author: "Moi", date: lessonDateText(now), content: text, files: [], provisional: true };
}

const shortMonth = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "short" });
const shortMonthYear = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "short", year: "numeric" });

/** "12 mars 2024" */
export const cardDate = (date: Date) => shortMonthYear.format(date);

/** "12 mars à 14:05" */
export const messageDate = (date: Date) => `${shortMonth.format(date)} à ${two(date.getHours())}:${two(date.getMinutes())}`;

/** Contents holding a "<" are HTML (shown through the rich-text filter); others plain text. */
export const isHtmlContent = (content: string) => content.includes("<");

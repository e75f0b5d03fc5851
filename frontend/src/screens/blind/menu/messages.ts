/** The "Messages" section: the discussions, each with its messages, newest first. */
import { discussionItems, sentMessages, type Discussion, type Message } from "../../../core/records";
import { cut, firstWord, speechText } from "./spoken";
import type { MenuData, MenuNode } from "./types";

function authorOf(message: Message, discussion: Discussion): string {
  if (message.author && typeof message.author === "object" && message.author.name) return message.author.name;
  if (typeof message.author === "string" && message.author) return message.author;
  return discussion.creator || "Inconnu";
}

export function messageNodes(messages: Message[], discussion: Discussion, prefix: string): MenuNode[] {
  return [...messages].reverse().map((message, index) => {
    const author = authorOf(message, discussion);
    const text = speechText(message.content);
    const date = firstWord(message.creationDate ?? message.date);
    return {
      id: `${prefix}-${index}`,
      label: `${author}, ${date ? date + ": " : ""}${cut(text, 80)}`,
      detail: text || undefined,
      spellable: author,
    };
  });
}

export function discussionNodes(data: MenuData, discussions: Discussion[]): MenuNode[] {
  return discussions.map((d, index) => {
    const id = "msg-" + index;
    return {
      id,
      label: d.subject + (d.creator ? " — " + d.creator : "") + (d.numberOfMessagesUnread > 0 ? ", non lu" : ""),
      spellable: d.subject,
      loader: async () =>
        messageNodes(sentMessages(await data.fetchDiscussionMessages(d.participantsMessageID || String(index), index)), d, id),
    };
  });
}

export const loadMessages = (data: MenuData) => async (): Promise<MenuNode[]> =>
  discussionNodes(data, discussionItems(await data.fetchDiscussions()));

/** Pronote discussions: list, messages, recipients, labels. */
import { listFrom, type AttachmentRecord, type PlainDateTime } from "./common";

/** 3 teacher, 4 student, 34 other staff. */
export const RECIPIENT_KIND = { teacher: 3, student: 4, personal: 34 } as const;

export interface DiscussionLabel {
  id: string;
  name: string;
  kind: number;
  /** Only labels from the companion service have a colour. */
  color?: string;
}

export interface Discussion {
  creator?: string;
  date?: PlainDateTime;
  recipientName?: string;
  participantsMessageID: string;
  numberOfDrafts: number;
  subject: string;
  numberOfMessages: number;
  numberOfMessagesUnread: number;
  closed: boolean;
  folders: DiscussionLabel[];
  /** Companion service only. */
  participantCount?: number;
  canReply?: boolean;
}

export interface DiscussionList {
  folders: DiscussionLabel[];
  items: Discussion[];
}

export type DiscussionListReply = DiscussionList | Discussion[];

export const discussionItems = (reply: DiscussionListReply | null | undefined): Discussion[] =>
  listFrom<Discussion>(reply, "items");

export interface Person {
  name: string;
  kind: number;
}

export interface Message {
  id: string;
  content: string;
  creationDate: PlainDateTime;
  /** Absent when the teacher wrote it. The companion service may send a plain name. */
  author?: Person | string;
  receiver?: Person;
  partialVisibility: boolean;
  amountOfRecipients: number;
  files: AttachmentRecord[];
  transferredMessages?: Message[];
  replyMessageID?: string;
  replyingTo?: Message;
  /** Companion service: `date` in place of `creationDate`. */
  date?: string;
}

export interface Draft {
  possessionID: string;
  replyMessageID: string;
  content: string;
  isHTML: boolean;
}

export interface MessageList {
  sents: Message[];
  drafts: Draft[];
  defaultReplyMessageID: string;
  /** 1 to 4; absent when the teacher cannot write here. */
  sendAction?: number;
  canIncludeStudentsAndParents: boolean;
}

export type MessageListReply = MessageList | Message[];

export const sentMessages = (reply: MessageListReply | null | undefined): Message[] => listFrom<Message>(reply, "sents");

export interface RecipientSubject {
  id: string;
  name: string;
  sub: { id: string; name: string; from: string }[];
}

export interface Recipient {
  id: string;
  name: string;
  kind: number;
  isPrincipal: boolean;
  subjects: RecipientSubject[];
  function?: { id: string; name: string };
  className?: string;
}

/** What a new discussion is addressed to. */
export interface RecipientChoice {
  id: string;
  kind: number;
  name: string;
}

/** A label operation may answer with the complete new list of labels. */
export type LabelReply = DiscussionLabel[] | Record<string, unknown>;

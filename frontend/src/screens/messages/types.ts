/**
 * Messaging records as the screen reads them. The desktop's local functions give these shapes
 * (see tests/services/school_test.cpp); the companion service may add `participantCount`,
 * `canReply` and label colours.
 */

/** A discussion label; only the companion's labels have a colour. */
export interface DiscussionLabel {
  id: string;
  name: string;
  kind: number;
  color?: string;
}

export interface Discussion {
  /** The discussion's identifier; every action names the discussion by it. */
  participantsMessageID: string;
  subject: string;
  /** Who started it; absent when the teacher did. */
  creator?: string;
  recipientName?: string;
  /** dd/mm/yyyy HH:MM */
  date?: string;
  numberOfMessages: number;
  numberOfMessagesUnread: number;
  numberOfDrafts?: number;
  closed?: boolean;
  folders: DiscussionLabel[];
  participantCount?: number;
  canReply?: boolean;
}

export interface Person {
  name: string;
  kind: number;
}

/** A sent message of the messages reply. */
export interface SentMessage {
  id?: string;
  content?: string;
  creationDate?: string;
  date?: string;
  /** A person, or the companion's text; absent when the teacher wrote it. */
  author?: Person | string;
  files?: unknown[];
}

/** Reply of the messages read: `sents` newest first; `sendAction` absent when the teacher cannot write. */
export interface MessageList {
  sents: SentMessage[];
  sendAction?: number;
}

/** People a new discussion can be addressed to. */
export interface Recipient {
  id: string;
  name: string;
  kind: number;
  isPrincipal?: boolean;
  subjects?: { id: string; name: string }[];
  function?: { id: string; name: string };
  className?: string;
}

export const TEACHER_KIND = 3;
export const STUDENT_KIND = 4;
export const STAFF_KIND = 34;

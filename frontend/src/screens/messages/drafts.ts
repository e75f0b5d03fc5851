/**
 * Replies being typed, one per discussion (keyed by its identifier): they survive a list
 * refresh and a switch to another discussion and back, and leave only when sent.
 */
export type Drafts = Readonly<Record<string, string>>;

export const draftOf = (drafts: Drafts, key: string) => drafts[key] ?? "";

/** An emptied draft leaves the table. */
export function setDraft(drafts: Drafts, key: string, text: string): Drafts {
  if (text === "") {
    if (!(key in drafts)) return drafts;
    const rest = { ...drafts };
    delete rest[key];
    return rest;
  }
  return { ...drafts, [key]: text };
}

/**
 * A send that failed gives its text back to its own discussion. Anything typed there since
 * the send started stays, after it, so nothing is lost.
 */
export function restoreFailedSend(drafts: Drafts, key: string, sentText: string): Drafts {
  const current = draftOf(drafts, key);
  return setDraft(drafts, key, current.trim() === "" ? sentText : sentText + "\n" + current);
}

/** Discussions holding a reply that was typed and not sent. */
export const unsentDrafts = (drafts: Drafts) => Object.keys(drafts).filter((key) => drafts[key].trim() !== "");

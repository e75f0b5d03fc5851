/**
 * The replies being typed, per account and discussion, for the life of the page: they survive
 * a list refresh, a switch to another discussion, and leaving the screen and coming back, so
 * nothing typed is lost and leaving needs no confirmation.
 */
import { useCallback, useState } from "react";
import type { Drafts } from "./drafts";

const byAccount = new Map<string, Drafts>();

export function useDrafts(account: string | null): [Drafts, (update: (drafts: Drafts) => Drafts) => void] {
  const key = account ?? "";
  const [, redraw] = useState(0);
  const update = useCallback(
    (change: (drafts: Drafts) => Drafts) => {
      byAccount.set(key, change(byAccount.get(key) ?? {}));
      redraw((n) => n + 1);
    },
    [key],
  );
  return [byAccount.get(key) ?? {}, update];
}

/** Tests start from nothing. */
export function clearDraftsForTests() {
  byAccount.clear();
}

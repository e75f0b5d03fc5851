/**
 * Count of unread messages, shown by the navigation and lowered by the messaging screen. The
 * count belongs to the account it was read for: a switch of account shows 0 at once and reads
 * the new account's count; an answer that arrives after a switch is dropped.
 *
 * New messages: the count is read again when the window regains focus and every few minutes
 * while the page is visible (never while hidden), one read at a time. The messaging screen
 * takes each of these lists (`lastList`) instead of reading its own, and hands the lists it
 * reads itself to `applyUnreadList`, so one read serves both.
 */
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useAccountId } from "./account";
import { useDataAccess } from "./dataAccess";
import type { DiscussionListReply } from "./records/messaging";

interface UnreadState {
  unreadCount: number;
  refreshUnread: () => Promise<void>;
  decrementUnread: (n?: number) => void;
  /** The last list read for the badge, for the current account (null before the first). */
  lastList: DiscussionListReply | null;
  /** A list read elsewhere (the messaging screen): the badge follows it. */
  applyUnreadList: (reply: DiscussionListReply) => void;
}

/** Reading again every few minutes while the page is visible... */
export const UNREAD_REFRESH_MS = 180_000;
/** ...and on focus, unless the last read is more recent than this (Pronote rate-limits). */
export const FOCUS_REFRESH_GAP_MS = 30_000;

const UnreadContext = createContext<UnreadState | null>(null);

export function useUnread(): UnreadState {
  const context = useContext(UnreadContext);
  if (!context) throw new Error("useUnread must be used within UnreadProvider");
  return context;
}

/** Sum of `numberOfMessagesUnread` over the discussions of a list reply. */
export function countUnread(reply: unknown): number {
  const items: unknown = Array.isArray(reply) ? reply : (reply as { items?: unknown } | null)?.items;
  if (!Array.isArray(items)) return 0;
  return items.reduce((sum: number, item) => {
    const n = Number((item as { numberOfMessagesUnread?: unknown } | null)?.numberOfMessagesUnread ?? 0);
    return sum + (Number.isFinite(n) ? n : 0);
  }, 0);
}

interface Counted {
  account: string | null;
  count: number;
  list: DiscussionListReply | null;
}

export function UnreadProvider({ children }: { children: ReactNode }) {
  const account = useAccountId();
  const data = useDataAccess();
  const [counted, setCounted] = useState<Counted>({ account: null, count: 0, list: null });
  // Read by the answers when they arrive: the account that is current then.
  const current = useRef(account);
  current.current = account;
  const reading = useRef(false);
  const lastRead = useRef(0);

  const refreshUnread = useCallback(async () => {
    const asked = current.current;
    if (asked === null) return;
    reading.current = true;
    try {
      const list = await data.fetchDiscussions();
      if (current.current === asked) setCounted({ account: asked, count: countUnread(list), list });
    } catch {
      // The badge keeps its last value.
    } finally {
      reading.current = false;
      lastRead.current = Date.now();
    }
  }, [data]);

  const applyUnreadList = useCallback((list: DiscussionListReply) => {
    lastRead.current = Date.now();
    setCounted((previous) => (current.current === null ? previous : { account: current.current, count: countUnread(list), list: previous.list }));
  }, []);

  const decrementUnread = useCallback(
    (n = 1) =>
      setCounted((previous) =>
        previous.account === current.current ? { ...previous, count: Math.max(0, previous.count - n) } : previous,
      ),
    [],
  );

  useEffect(() => {
    void refreshUnread();
  }, [account, refreshUnread]);

  useEffect(() => {
    if (account === null) return;
    const refresh = (minimumGap: number) => {
      if (document.visibilityState === "hidden" || reading.current) return;
      if (Date.now() - lastRead.current < minimumGap) return;
      void refreshUnread();
    };
    const onFocus = () => refresh(FOCUS_REFRESH_GAP_MS);
    const onVisible = () => document.visibilityState === "visible" && onFocus();
    // A little under the period, so a timer that fires early still reads.
    const timer = setInterval(() => refresh(UNREAD_REFRESH_MS - 5_000), UNREAD_REFRESH_MS);
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [account, refreshUnread]);

  // Another account's count is never shown, not even for the time of one read.
  const mine = counted.account === account;
  const unreadCount = mine ? counted.count : 0;
  const lastList = mine ? counted.list : null;
  const value = useMemo(
    () => ({ unreadCount, refreshUnread, decrementUnread, lastList, applyUnreadList }),
    [unreadCount, refreshUnread, decrementUnread, lastList, applyUnreadList],
  );
  return <UnreadContext.Provider value={value}>{children}</UnreadContext.Provider>;
}

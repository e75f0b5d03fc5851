/**
 * Count of unread messages, shown by the navigation and lowered by the messaging screen. The
 * count belongs to the account it was read for: a switch of account shows 0 at once and reads
 * the new account's count; an answer that arrives after a switch is dropped.
 */
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useAccountId } from "./account";
import { useDataAccess } from "./dataAccess";

interface UnreadState {
  unreadCount: number;
  refreshUnread: () => Promise<void>;
  decrementUnread: (n?: number) => void;
}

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
}

export function UnreadProvider({ children }: { children: ReactNode }) {
  const account = useAccountId();
  const data = useDataAccess();
  const [counted, setCounted] = useState<Counted>({ account: null, count: 0 });
  // Read by the answers when they arrive: the account that is current then.
  const current = useRef(account);
  current.current = account;

  const refreshUnread = useCallback(async () => {
    const asked = current.current;
    if (asked === null) return;
    try {
      const count = countUnread(await data.fetchDiscussions());
      if (current.current === asked) setCounted({ account: asked, count });
    } catch {
      // The badge keeps its last value.
    }
  }, [data]);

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

  // Another account's count is never shown, not even for the time of one read.
  const unreadCount = counted.account === account ? counted.count : 0;
  const value = useMemo(() => ({ unreadCount, refreshUnread, decrementUnread }), [unreadCount, refreshUnread, decrementUnread]);
  return <UnreadContext.Provider value={value}>{children}</UnreadContext.Provider>;
}

/** Count of unread messages, shown by the navigation and lowered by the messaging screen. */
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useAuth } from "./auth";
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

export function UnreadProvider({ children }: { children: ReactNode }) {
  const { isAuthenticated } = useAuth();
  const data = useDataAccess();
  const [unreadCount, setUnreadCount] = useState(0);

  const refreshUnread = useCallback(async () => {
    if (!isAuthenticated) return;
    try {
      setUnreadCount(countUnread(await data.fetchDiscussions()));
    } catch {
      // The badge keeps its last value.
    }
  }, [isAuthenticated, data]);

  const decrementUnread = useCallback((n = 1) => setUnreadCount((count) => Math.max(0, count - n)), []);

  useEffect(() => {
    void refreshUnread();
  }, [refreshUnread]);

  const value = useMemo(() => ({ unreadCount, refreshUnread, decrementUnread }), [unreadCount, refreshUnread, decrementUnread]);
  return <UnreadContext.Provider value={value}>{children}</UnreadContext.Provider>;
}

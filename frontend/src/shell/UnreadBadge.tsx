import { useUnread } from "../core/unread";
import { unreadBadgeText } from "./pages";

/** Count of unread messages; nothing when there are none. */
export function UnreadBadge({ className = "" }: { className?: string }) {
  const { unreadCount } = useUnread();
  const text = unreadBadgeText(unreadCount);
  if (!text) return null;
  return (
    <span
      className={`inline-flex min-w-5 items-center justify-center rounded-full bg-red-700 px-1.5 text-[11px] font-bold leading-5 text-white ${className}`}
      aria-label={`${text} non lus`}
    >
      {text}
    </span>
  );
}

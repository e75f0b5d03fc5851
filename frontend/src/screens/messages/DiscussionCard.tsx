/** One discussion of the list: unread look, subject, who, when. */
import type { Discussion } from "../../core/records/messaging";
import { parseLessonDate } from "../../ui/dates";
import { MessageIcon } from "../../shell/icons";
import { FilledMessageIcon, PersonIcon } from "./icons";
import { cardDate } from "./thread";

export function DiscussionCard({ discussion, selected, onOpen }: { discussion: Discussion; selected: boolean; onOpen: () => void }) {
  const unread = discussion.numberOfMessagesUnread > 0;
  const date = discussion.date ? parseLessonDate(discussion.date) : null;
  const colours = (discussion.folders ?? []).filter((label) => label.color);
  return (
    <button
      type="button"
      onClick={onOpen}
      aria-current={selected ? "true" : undefined}
      data-discussion={discussion.participantsMessageID}
      className={
        "flex w-full items-start gap-3 rounded-lg border p-3 text-left transition-colors hover:border-indigo-300 focus-visible:outline focus-visible:outline-2 focus-visible:outline-indigo-600 " +
        (unread ? "border-l-[3px] border-blue-200 border-l-blue-600 bg-blue-50 " : "border-slate-200 bg-white ") +
        (selected ? "ring-2 ring-indigo-500" : "")
      }
    >
      {unread ? (
        <FilledMessageIcon size={20} className="mt-0.5 shrink-0 text-blue-600" />
      ) : (
        <MessageIcon size={20} className="mt-0.5 shrink-0 text-slate-400" />
      )}
      <span className="min-w-0 flex-1">
        <span className="flex items-center gap-2">
          <span className={"truncate " + (unread ? "font-bold text-slate-900" : "text-slate-700")}>
            {discussion.subject || "(Sans objet)"}
          </span>
          {unread && (
            <span className="shrink-0 rounded-full bg-red-600 px-1.5 text-xs font-bold text-white" aria-label={discussion.numberOfMessagesUnread + " non lus"}>
              {discussion.numberOfMessagesUnread}
            </span>
          )}
          {discussion.numberOfMessages > 0 && (
            <span className="hidden shrink-0 rounded-full bg-slate-100 px-1.5 text-xs text-slate-600 sm:inline">
              {discussion.numberOfMessages} msg
            </span>
          )}
        </span>
        <span className="mt-0.5 flex flex-wrap items-center gap-x-1 text-sm text-slate-600">
          {discussion.creator ? (
            <span className="inline-flex items-center gap-1">
              <PersonIcon size={14} className="text-slate-400" />
              {discussion.creator}
            </span>
          ) : (
            <span className="text-teal-700">À {discussion.recipientName ?? ""}</span>
          )}
          {(discussion.participantCount ?? 0) > 1 && <span>· {discussion.participantCount} pers.</span>}
          {date && !Number.isNaN(date.getTime()) && <span>· {cardDate(date)}</span>}
        </span>
      </span>
      {colours.length > 0 && (
        <span className="flex shrink-0 gap-1 pt-1.5">
          {colours.map((label) => (
            <span key={label.id} title={label.name} className="h-2 w-2 rounded-full" style={{ backgroundColor: label.color }} />
          ))}
        </span>
      )}
    </button>
  );
}

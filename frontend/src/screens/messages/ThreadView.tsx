/** An open discussion: header with the way back, its messages oldest first, the reply box. */
import { useEffect, useRef } from "react";
import { openOrSaveAttachment, type Attachment } from "../../core/attachments";
import { useAuthActions } from "../../core/auth";
import type { DisplayedError } from "../../core/errors";
import { useToast } from "../../core/toast";
import type { Discussion } from "../../core/records/messaging";
import { SpinnerIcon } from "../../shell/icons";
import { parseLessonDate } from "../../ui/dates";
import { ErrorPanel } from "../../ui/ErrorPanel";
import { RichText } from "../../ui/richText";
import { BackIcon, PaperclipIcon, PersonIcon, SendIcon } from "./icons";
import { cardDate, isHtmlContent, messageDate, type ThreadMessage } from "./thread";

const readDate = (text: string) => {
  const date = text ? parseLessonDate(text) : null;
  return date && !Number.isNaN(date.getTime()) ? date : null;
};

export interface ThreadViewProps {
  discussion: Discussion;
  messages: ThreadMessage[];
  loading: boolean;
  error: DisplayedError | null;
  onRetry: () => void;
  canReply: boolean;
  reply: string;
  onReplyChange: (text: string) => void;
  sending: boolean;
  onSend: () => void;
  onBack?: () => void;
  /** Files come through the account's session on the desktop. */
  native: boolean;
}

/** A message's attachments: links open, files are saved where the teacher chooses. */
function Attachments({ files, native }: { files: unknown[]; native: boolean }) {
  const { getToken } = useAuthActions();
  const { showError } = useToast();
  const list = files.filter((f): f is Attachment => !!f && typeof f === "object" && typeof (f as Attachment).name === "string");
  if (list.length === 0) return null;
  return (
    <ul className="mt-2 flex flex-wrap gap-2" aria-label="Pièces jointes">
      {list.map((file, i) => (
        <li key={file.id || i}>
          <button
            type="button"
            className="inline-flex items-center gap-1 rounded-md border border-slate-300 bg-white px-2 py-1 text-xs font-semibold text-indigo-700 hover:bg-slate-50"
            onClick={() => openOrSaveAttachment(file, native, getToken).catch(showError)}
          >
            <PaperclipIcon size={14} />
            {file.name || "Pièce jointe"}
          </button>
        </li>
      ))}
    </ul>
  );
}

export function ThreadView(props: ThreadViewProps) {
  const { discussion, messages, loading, error, canReply, reply, sending } = props;
  const end = useRef<HTMLDivElement>(null);
  const date = readDate(discussion.date ?? "");

  // Every change of the thread shows its end.
  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: "smooth", block: "end" });
  }, [messages]);

  return (
    <section className="flex h-full min-h-0 flex-col" aria-label={"Discussion " + (discussion.subject || "(Sans objet)")}>
      <header className="flex items-start gap-2 border-b border-slate-200 bg-white px-3 py-2">
        {props.onBack && (
          <button type="button" onClick={props.onBack} aria-label="Retour à la liste" title="Retour à la liste"
            className="rounded-md p-2 text-slate-600 hover:bg-slate-100">
            <BackIcon />
          </button>
        )}
        <div className="min-w-0 flex-1 py-1">
          <h2 className="truncate text-base font-bold text-slate-900">{discussion.subject || "(Sans objet)"}</h2>
          <p className="flex flex-wrap items-center gap-x-1 text-sm text-slate-600">
            {discussion.creator ? (
              <span className="inline-flex items-center gap-1">
                <PersonIcon size={14} className="text-slate-400" />
                {discussion.creator}
              </span>
            ) : (
              <span className="text-teal-700">À {discussion.recipientName ?? ""}</span>
            )}
            {date && <span>· {cardDate(date)}</span>}
          </p>
        </div>
      </header>

      <div className="min-h-0 flex-1 overflow-y-auto bg-slate-50 px-3 py-4" data-thread="">
        {loading ? (
          <div role="status" className="flex justify-center py-10">
            <SpinnerIcon size={28} className="text-indigo-600" aria-hidden="true" />
            <span className="sr-only">Chargement des messages...</span>
          </div>
        ) : error ? (
          <ErrorPanel error={error} onRetry={props.onRetry} />
        ) : (
          <ol className="mx-auto max-w-2xl space-y-3">
            {messages.map((m) => {
              const when = readDate(m.date);
              const mine = m.author === "Moi";
              return (
                <li key={m.key} data-message="" className={"rounded-lg border p-3 shadow-sm " + (mine ? "ml-6 border-indigo-100 bg-indigo-50" : "mr-6 border-slate-200 bg-white") + (m.provisional ? " opacity-70" : "")}>
                  <p className="mb-1 flex justify-between gap-2 text-xs text-slate-600">
                    <span className="font-semibold text-slate-800">{m.author}</span>
                    <span>{when ? messageDate(when) : m.date}</span>
                  </p>
                  {isHtmlContent(m.content) ? (
                    <RichText html={m.content} className="text-sm text-slate-900" />
                  ) : (
                    <p className="whitespace-pre-wrap break-words text-sm text-slate-900">{m.content}</p>
                  )}
                  <Attachments files={m.files} native={props.native} />
                </li>
              );
            })}
          </ol>
        )}
        <div ref={end} />
      </div>

      {!loading && !error && (canReply ? (
        <form
          className="flex items-end gap-2 border-t border-slate-200 bg-white p-3"
          onSubmit={(event) => {
            event.preventDefault();
            props.onSend();
          }}
        >
          <textarea
            rows={Math.min(6, Math.max(1, reply.split("\n").length))}
            value={reply}
            placeholder="Répondre..."
            aria-label="Répondre"
            onChange={(event) => props.onReplyChange(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.shiftKey) {
                event.preventDefault();
                props.onSend();
              }
            }}
            className="min-h-[40px] flex-1 resize-none rounded-md border border-slate-300 px-3 py-2 text-sm focus:border-indigo-500 focus:outline-none focus:ring-1 focus:ring-indigo-500"
          />
          <button
            type="submit"
            disabled={sending || reply.trim() === ""}
            aria-label="Envoyer"
            title="Envoyer"
            className="flex h-10 w-10 shrink-0 items-center justify-center rounded-md bg-indigo-600 text-white hover:bg-indigo-700 disabled:cursor-not-allowed disabled:bg-slate-300"
          >
            {sending ? <SpinnerIcon size={18} aria-hidden="true" /> : <SendIcon />}
          </button>
        </form>
      ) : (
        <p className="border-t border-slate-200 bg-white p-3 text-center text-sm text-slate-600">
          Vous ne pouvez pas répondre dans cette discussion.
        </p>
      ))}
    </section>
  );
}

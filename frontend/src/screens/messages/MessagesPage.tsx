/**
 * The messaging screen (/messages): the discussions grouped by age with search and filters,
 * one open discussion as a thread with its reply box, and the way to a new discussion.
 *
 * Every action names its discussion by identifier (`participantsMessageID`), never by its
 * place in the list: the list changes under the teacher's eyes (new messages, a reply moving
 * its discussion to the top), and a reply must never go to another discussion.
 */
import { useEffect, useMemo, useRef, useState } from "react";
import { useAccountId } from "../../core/account";
import { useDataAccess } from "../../core/dataAccess";
import { discussionItems, type Discussion, type DiscussionListReply, type MessageListReply } from "../../core/records/messaging";
import { useToast } from "../../core/toast";
import { useUnread } from "../../core/unread";
import { useCommand } from "../../core/useCommand";
import { useCompose } from "../../ui/appDialogs";
import { parseLessonDate } from "../../ui/dates";
import { ErrorPanel } from "../../ui/ErrorPanel";
import { LoadingIndicator } from "../../ui/LoadingIndicator";
import { useAtLeast } from "../../ui/widths";
import { DiscussionList } from "./DiscussionList";
import { draftOf, restoreFailedSend, setDraft } from "./drafts";
import { useDrafts } from "./draftStore";
import { NO_FILTERS, type DiscussionFilters } from "./filters";
import { canReplyTo, provisionalMessage, threadFromReply, type ThreadMessage } from "./thread";
import { ThreadView } from "./ThreadView";

const dateOf = (d: Discussion) => (d.date ? parseLessonDate(d.date) : null);

export function MessagesPage() {
  const data = useDataAccess();
  const account = useAccountId();
  const { showError } = useToast();
  const { decrementUnread, lastList, applyUnreadList } = useUnread();
  const { openCompose } = useCompose();
  const twoPanes = useAtLeast("xl");

  const list = useCommand<DiscussionListReply>(["discussions"], () => data.fetchDiscussions(), { keepPrevious: true });
  const discussions = useMemo(() => discussionItems(list.data), [list.data]);

  // The badge follows every list this screen reads; the lists read for the badge (focus, every
  // few minutes) refresh this screen.
  const ownRead = useRef<DiscussionListReply | undefined>(undefined);
  useEffect(() => {
    if (list.status === "success" && list.data && list.data !== ownRead.current) {
      ownRead.current = list.data;
      applyUnreadList(list.data);
    }
  }, [list.status, list.data, applyUnreadList]);
  const { setData: setList } = list;
  useEffect(() => {
    if (lastList) setList(() => lastList);
  }, [lastList, setList]);

  const [filters, setFilters] = useState<DiscussionFilters>(NO_FILTERS);
  const [openId, setOpenId] = useState<string | null>(null);
  // The open discussion as last listed (kept should a refresh no longer list it).
  const [openRecord, setOpenRecord] = useState<Discussion | null>(null);
  const [drafts, updateDrafts] = useDrafts(account);
  const [sending, setSending] = useState<ReadonlySet<string>>(new Set());
  const [provisional, setProvisional] = useState<Record<string, ThreadMessage>>({});

  const thread = useCommand<MessageListReply>(openId === null ? null : ["discussion", openId], () =>
    data.fetchDiscussionMessages(openId!),
  );

  const current = openId === null ? null : (discussions.find((d) => d.participantsMessageID === openId) ?? openRecord);

  function open(discussion: Discussion) {
    const id = discussion.participantsMessageID;
    setOpenId(id);
    setOpenRecord({ ...discussion, numberOfMessagesUnread: 0 });
    const unread = discussion.numberOfMessagesUnread;
    if (unread > 0) {
      // Reading the messages marks them read in Pronote.
      decrementUnread(unread);
      setList((reply) => markRead(reply, id));
    }
  }

  async function send(id: string) {
    const text = draftOf(drafts, id).trim();
    if (!text || sending.has(id)) return;
    updateDrafts((d) => setDraft(d, id, ""));
    setSending((s) => new Set(s).add(id));
    setProvisional((p) => ({ ...p, [id]: provisionalMessage(text, new Date()) }));
    let sent = false;
    try {
      await data.sendMessage(id, text);
      sent = true;
      const reply = await data.fetchDiscussionMessages(id);
      thread.setData(() => reply);
    } catch (error) {
      if (!sent) updateDrafts((d) => restoreFailedSend(d, id, text));
      showError(error);
    } finally {
      setProvisional(({ [id]: _gone, ...rest }) => rest);
      setSending((s) => {
        const next = new Set(s);
        next.delete(id);
        return next;
      });
    }
    if (sent) list.reload();
  }

  // The page's heading, for the focus that moves to it and for screen readers.
  const heading = <h1 className="sr-only">Messages</h1>;
  if (list.status === "loading" && !list.data) {
    return (
      <>
        {heading}
        <LoadingIndicator text="Chargement des messages..." />
      </>
    );
  }
  if (list.error && discussions.length === 0) {
    return (
      <>
        {heading}
        <ErrorPanel error={list.error} onRetry={list.reload} />
      </>
    );
  }

  const threadMessages =
    current && openId
      ? [...threadFromReply(thread.data), ...(provisional[openId] ? [provisional[openId]] : [])]
      : [];
  const threadView =
    current && openId ? (
      <ThreadView
        key={openId}
        discussion={current}
        messages={threadMessages}
        loading={thread.status === "loading"}
        error={thread.error}
        onRetry={thread.reload}
        canReply={canReplyTo(current, thread.data, data.native)}
        reply={draftOf(drafts, openId)}
        onReplyChange={(text) => updateDrafts((d) => setDraft(d, openId, text))}
        sending={sending.has(openId)}
        onSend={() => void send(openId)}
        onBack={twoPanes ? undefined : () => setOpenId(null)}
        native={data.native}
      />
    ) : null;

  const listView = (
    <DiscussionList
      discussions={discussions}
      filters={filters}
      onFiltersChange={setFilters}
      dateOf={dateOf}
      openId={openId}
      onOpen={open}
      onCompose={() => openCompose()}
    />
  );

  if (twoPanes) {
    return (
      <div className="flex h-full min-h-0">
        {heading}
        <div className="w-[400px] shrink-0 overflow-y-auto border-r border-slate-200">{listView}</div>
        <div className="min-w-0 flex-1">
          {threadView ?? (
            <p className="flex h-full items-center justify-center p-6 text-sm text-slate-500">
              Choisissez une discussion pour la lire.
            </p>
          )}
        </div>
      </div>
    );
  }
  return threadView ? (
    <div className="h-full min-h-0">
      {heading}
      {threadView}
    </div>
  ) : (
    <div className="h-full overflow-y-auto">
      {heading}
      {listView}
    </div>
  );
}

/** The list with one discussion's unread count at 0. */
function markRead(reply: DiscussionListReply, id: string): DiscussionListReply {
  const zero = (items: Discussion[]) =>
    items.map((d) => (d.participantsMessageID === id ? { ...d, numberOfMessagesUnread: 0 } : d));
  return Array.isArray(reply) ? zero(reply) : { ...reply, items: zero(reply.items ?? []) };
}

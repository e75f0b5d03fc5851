/**
 * The overview (/apercu): the lesson under way or the next one, today's lessons, the roll calls
 * and diaries still to do, and the latest discussions. It only reads, all three at once; every
 * item leads to the screen where the work is done.
 */
import { useEffect, useMemo, type ReactNode } from "react";
import { Link, useNavigate } from "react-router-dom";
import { useDataAccess } from "../../core/dataAccess";
import { discussionItems, timetableItems, type LessonItem, type PendingLesson } from "../../core/records";
import { useToast } from "../../core/toast";
import { useCommand } from "../../core/useCommand";
import { CheckIcon } from "../../shell/icons";
import { isoDay, parseLessonDate } from "../../ui/dates";
import { EntityLink } from "../../ui/EntityMenu";
import { attendanceLink, timeRange } from "../../ui/lessonLinks";
import { CANCELED_STYLE, lessonPalette, lessonPaletteKey, NEUTRAL_STYLE, paletteFor } from "../../ui/palette";
import { dayMonth, headlineLesson, longDay, newestFirst, pendingDay, shortDay, todaysLessons } from "./today";

interface TodayLesson {
  lesson: LessonItem;
  start: Date;
  end: Date;
  canceled: boolean;
}

const card = "rounded-2xl border border-slate-200 bg-white p-4 shadow-sm";

/**
 * A row's main text as the button that opens its screen, stretched over the whole row (whose
 * box must be `relative`); the class link of the row sits above it (`ABOVE_ROW`), so neither
 * control is nested in the other.
 */
function RowButton({ onOpen, className, children }: { onOpen: () => void; className: string; children: ReactNode }) {
  return (
    <button
      type="button"
      onClick={onOpen}
      className={
        "text-left after:absolute after:inset-0 after:rounded-lg focus-visible:outline-none focus-visible:after:outline focus-visible:after:outline-2 focus-visible:after:outline-indigo-600 " +
        className
      }
    >
      {children}
    </button>
  );
}
const ABOVE_ROW = "relative z-[1]";

export function OverviewPage() {
  const data = useDataAccess();
  const { showError } = useToast();
  const now = useMemo(() => new Date(), []);
  const today = isoDay(now);
  const lessons = useCommand(["overview-lessons", today], () => data.fetchTimetable(today).then(timetableItems));
  const discussions = useCommand(["overview-discussions"], () => data.fetchDiscussions().then(discussionItems));
  const pending = useCommand(["overview-pending"], () => data.fetchPendingTasks());

  useEffect(() => {
    if (discussions.cause) showError(discussions.cause);
  }, [discussions.cause, showError]);
  useEffect(() => {
    if (pending.cause) showError(pending.cause);
  }, [pending.cause, showError]);

  const todays = useMemo<TodayLesson[]>(
    () =>
      todaysLessons(
        (lessons.data ?? [])
          .filter((i): i is LessonItem => i.is === "lesson")
          .map((lesson) => ({ lesson, start: parseLessonDate(lesson.startDate), end: parseLessonDate(lesson.endDate), canceled: lesson.canceled })),
        now,
      ),
    [lessons.data, now],
  );
  const headline = headlineLesson(todays, now);
  const loadingLessons = lessons.status === "loading" || lessons.status === "idle";

  return (
    <div className="h-full overflow-auto">
      <div className="mx-auto max-w-5xl space-y-4 p-3 md:p-6">
        <HeadlineCard loading={loadingLessons} failed={lessons.status === "error"} headline={headline} />
        <div className="grid gap-4 md:grid-cols-[280px_minmax(0,1fr)]">
          <TimelineCard loading={loadingLessons} lessons={todays} now={now} />
          <div className="space-y-4">
            <TaskCard
              title="Appels non faits"
              empty="Tous les appels sont faits"
              items={pending.data?.pendingAttendance ?? []}
              itemPath={(item) => "/appel?date=" + pendingDay(item.startDate ?? "", now)}
              allPath="/appel"
              loading={pending.status === "loading"}
            />
            <TaskCard
              title="Cahiers non saisis"
              empty="Tous les cahiers sont remplis"
              items={pending.data?.pendingCahier ?? []}
              itemPath={(item) => "/cahier-de-textes?date=" + pendingDay(item.startDate ?? "", now)}
              allPath="/cahier-de-textes"
              loading={pending.status === "loading"}
            />
          </div>
        </div>
        <DiscussionsCard items={discussions.data ?? []} />
      </div>
    </div>
  );
}

/** A class name as a chip in the palette colour of `paletteKey`, opening the entity menu. */
function ClassChip({ name, paletteKey }: { name: string; paletteKey: string | null }) {
  const style = paletteKey ? paletteFor(paletteKey) : NEUTRAL_STYLE;
  return (
    <span className={"inline-block rounded-full border px-1.5 text-xs font-semibold " + style.block}>
      {/* At least 24 px high: a target a finger or an unsteady hand can hit. */}
      <EntityLink entity={{ name, kind: "class" }} className="min-h-6" />
    </span>
  );
}

function HeadlineCard({ loading, failed, headline }: { loading: boolean; failed: boolean; headline: ReturnType<typeof headlineLesson<TodayLesson>> }) {
  const navigate = useNavigate();
  if (loading) return <div className="h-32 animate-pulse rounded-2xl bg-slate-200" aria-hidden="true" />;
  if (failed || !headline)
    return (
      <section className={card}>
        <p className="text-sm text-slate-600">{failed ? "Impossible de charger l'emploi du temps" : "Aucun cours restant aujourd'hui"}</p>
      </section>
    );
  const { lesson, start, end } = headline.lesson;
  const groups = lesson.groupNames.join(", ");
  return (
    <section
      className={
        "rounded-2xl border p-5 shadow-sm " + (headline.underWay ? "border-orange-300 bg-orange-50" : "border-slate-200 bg-white")
      }
      aria-label={headline.underWay ? "En cours" : "Prochain cours"}
    >
      <p className={"text-xs font-semibold uppercase tracking-wide " + (headline.underWay ? "text-orange-700" : "text-indigo-700")}>
        {headline.underWay ? "En cours" : "Prochain cours"}
      </p>
      <div className="mt-1 flex flex-wrap items-end justify-between gap-3">
        <div className="min-w-0">
          <h2 className="truncate text-xl font-semibold text-slate-900 outline-none">{lesson.subject?.name || "Cours"}</h2>
          <p className="mt-1 flex flex-wrap items-center gap-2 text-sm text-slate-700">
            <span>{timeRange(start, end)}</span>
            {groups && <ClassChip name={groups} paletteKey={lessonPaletteKey(lesson)} />}
            {lesson.classrooms.length > 0 && <span>{lesson.classrooms.join(", ")}</span>}
          </p>
        </div>
        <button
          type="button"
          onClick={() => navigate(attendanceLink(lesson, start, end))}
          className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-semibold text-white hover:bg-indigo-700 focus-visible:outline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-indigo-600"
        >
          Faire l'appel
        </button>
      </div>
    </section>
  );
}

function TimelineCard({ loading, lessons, now }: { loading: boolean; lessons: TodayLesson[]; now: Date }) {
  const navigate = useNavigate();
  return (
    <section className={card}>
      <h2 className="text-base font-semibold text-slate-900 outline-none">Emploi du temps</h2>
      <p className="mb-3 text-sm text-slate-500">{longDay(now)}</p>
      {loading ? (
        <div className="space-y-3" aria-hidden="true">
          {[0, 1, 2].map((i) => (
            <div key={i} className="h-12 animate-pulse rounded-lg bg-slate-100" />
          ))}
        </div>
      ) : lessons.length === 0 ? (
        <p className="text-sm text-slate-600">Aucun cours aujourd'hui</p>
      ) : (
        <ol className="relative">
          {lessons.map((l, i) => {
            const underWay = !l.canceled && l.start <= now && now < l.end;
            const style = l.canceled ? CANCELED_STYLE : lessonPalette(l.lesson);
            const first = i === 0;
            const last = i === lessons.length - 1;
            return (
              <li key={l.lesson.id} className="relative flex gap-2 pb-2">
                <span className="w-11 shrink-0 pt-2 text-xs font-semibold tabular-nums text-slate-600">{timeRange(l.start, l.end).slice(0, 5)}</span>
                <span className="relative w-3 shrink-0" aria-hidden="true">
                  <span
                    className="absolute left-1/2 w-px -translate-x-1/2 bg-slate-200"
                    style={{ top: first ? "0.85rem" : 0, bottom: last ? "calc(100% - 0.85rem)" : 0 }}
                  />
                  <span
                    className={
                      "absolute left-1/2 top-[0.6rem] h-2.5 w-2.5 -translate-x-1/2 rounded-full border-2 " +
                      (underWay ? "border-blue-600 bg-blue-600" : "border-slate-300 bg-white")
                    }
                  />
                </span>
                <div
                  className={
                    "relative min-w-0 flex-1 rounded-lg border border-l-4 px-2.5 py-1.5 " +
                    style.block +
                    " " +
                    style.leftBorder +
                    " " +
                    style.hover +
                    (underWay ? " ring-2 ring-blue-500" : "")
                  }
                >
                  <RowButton
                    onOpen={() => navigate(attendanceLink(l.lesson, l.start, l.end))}
                    className="flex w-full items-center gap-1.5 text-xs font-semibold uppercase"
                  >
                    <span className="truncate">{l.lesson.subject?.name || "Cours"}</span>
                    {underWay && <span className="h-2 w-2 shrink-0 animate-pulse rounded-full bg-blue-600" />}
                  </RowButton>
                  <span className="mt-0.5 flex flex-wrap items-center gap-1.5 text-xs">
                    {l.lesson.groupNames.length > 0 && (
                      <span className={ABOVE_ROW}>
                        <ClassChip name={l.lesson.groupNames.join(", ")} paletteKey={lessonPaletteKey(l.lesson)} />
                      </span>
                    )}
                    {l.lesson.classrooms.join(", ")}
                  </span>
                </div>
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}

function TaskCard({
  title,
  empty,
  items,
  itemPath,
  allPath,
  loading,
}: {
  title: string;
  empty: string;
  items: PendingLesson[];
  itemPath: (item: PendingLesson) => string;
  allPath: string;
  loading: boolean;
}) {
  const navigate = useNavigate();
  const shown = items.slice(0, 3);
  return (
    <section className={card}>
      <div className="mb-2 flex items-center justify-between gap-2">
        <h2 className="text-base font-semibold text-slate-900 outline-none">
          {title}
          {items.length > 0 && <span className="text-slate-500"> ({items.length})</span>}
        </h2>
        <Link to={allPath} className="text-sm font-semibold text-indigo-700 hover:underline">
          Tout voir 
        </Link>
      </div>
      {loading ? (
        <div className="h-10 animate-pulse rounded-lg bg-slate-100" aria-hidden="true" />
      ) : items.length === 0 ? (
        <p className="flex items-center gap-2 text-sm text-emerald-700">
          <CheckIcon size={18} aria-hidden="true" />
          {empty}
        </p>
      ) : (
        <ul className="divide-y divide-slate-100">
          {shown.map((item) => (
            <li key={item.id}>
              <div className="relative flex w-full items-center justify-between gap-2 rounded-md px-1 py-2 hover:bg-slate-50">
                <RowButton onOpen={() => navigate(itemPath(item))} className="min-w-0">
                  <span className="block text-sm font-semibold text-slate-800">
                    {shortDay(item.startDate ?? "")} - {item.time}
                  </span>
                  <span className="block truncate text-sm text-slate-600">{item.subject}</span>
                </RowButton>
                {item.className && (
                  <span className={ABOVE_ROW}>
                    <ClassChip name={item.className} paletteKey={item.className} />
                  </span>
                )}
              </div>
            </li>
          ))}
          {items.length > 3 && <li className="pt-2 text-sm text-slate-500">+{items.length - 3} autres</li>}
        </ul>
      )}
    </section>
  );
}

function DiscussionsCard({ items }: { items: { subject: string; date?: string; numberOfMessagesUnread: number; participantsMessageID: string }[] }) {
  const navigate = useNavigate();
  const sorted = newestFirst(items, parseLessonDate);
  // Discussions with unread messages (the navigation's badge counts the messages themselves).
  const unread = items.filter((d) => d.numberOfMessagesUnread > 0).length;
  const unreadLabel = `${unread} discussion${unread > 1 ? "s" : ""} non lue${unread > 1 ? "s" : ""}`;
  return (
    <section className={card}>
      <div className="mb-2 flex items-center justify-between gap-2">
        <h2 className="flex items-center gap-2 text-base font-semibold text-slate-900 outline-none">
          Discussions
          {unread > 0 && (
            <span title={unreadLabel} aria-label={unreadLabel} className="rounded-full bg-red-600 px-2 py-0.5 text-xs font-semibold text-white md:hidden">
              {unread}
            </span>
          )}
        </h2>
        {items.length > 0 && (
          <Link to="/messages" className="text-sm font-semibold text-indigo-700 hover:underline">
            Tout voir 
          </Link>
        )}
      </div>
      {items.length === 0 ? (
        <p className="text-sm text-slate-600">Aucune discussion</p>
      ) : (
        <div className="grid gap-2 sm:grid-cols-3">
          {sorted.slice(0, 3).map((d) => (
            <button
              key={d.participantsMessageID}
              type="button"
              onClick={() => navigate("/messages")}
              className="flex items-start justify-between gap-2 rounded-lg border border-slate-200 p-3 text-left hover:bg-slate-50"
            >
              <span className="min-w-0">
                <span className="block truncate text-sm font-semibold text-slate-800">{d.subject}</span>
                <span className="block text-xs text-slate-500">{dayMonth(d.date)}</span>
              </span>
              {d.numberOfMessagesUnread > 0 && (
                <span className="shrink-0 rounded-full bg-red-600 px-2 py-0.5 text-xs font-semibold text-white">{d.numberOfMessagesUnread}</span>
              )}
            </button>
          ))}
        </div>
      )}
    </section>
  );
}

/** The list view: the filter box, then "Nouveau message" and the discussions grouped by age. */
import { useMemo, useRef, useState } from "react";
import type { Discussion } from "../../core/records/messaging";
import { CloseIcon, MessageIcon, PlusIcon } from "../../shell/icons";
import { groupByAge } from "./ageGroups";
import { DateFilterDialog } from "./DateFilterDialog";
import { DiscussionCard } from "./DiscussionCard";
import { filterDiscussions, totalUnread, type DiscussionFilters } from "./filters";
import { DateFilterIcon, SearchIcon } from "./icons";

export interface DiscussionListProps {
  discussions: readonly Discussion[];
  filters: DiscussionFilters;
  onFiltersChange: (filters: DiscussionFilters) => void;
  dateOf: (d: Discussion) => Date | null;
  openId: string | null;
  onOpen: (discussion: Discussion) => void;
  onCompose: () => void;
}

const chip = (on: boolean) =>
  "inline-flex items-center gap-1.5 rounded-full border px-3 py-1 text-sm font-semibold transition-colors " +
  (on ? "border-indigo-600 bg-indigo-600 text-white" : "border-slate-300 bg-white text-slate-700 hover:border-indigo-400");

export function DiscussionList({ discussions, filters, onFiltersChange, dateOf, openId, onOpen, onCompose }: DiscussionListProps) {
  const search = useRef<HTMLInputElement>(null);
  const [dateDialog, setDateDialog] = useState(false);
  const set = (change: Partial<DiscussionFilters>) => onFiltersChange({ ...filters, ...change });
  const unread = totalUnread(discussions);
  const shown = useMemo(() => filterDiscussions(discussions, filters, dateOf), [discussions, filters, dateOf]);
  const groups = useMemo(() => groupByAge(shown, dateOf, new Date()), [shown, dateOf]);
  const dated = filters.after !== "" || filters.before !== "";

  if (discussions.length === 0) {
    return (
      <div className="flex flex-col items-center gap-3 py-16 text-slate-500">
        <MessageIcon size={40} />
        <p>Aucune discussion</p>
        <NewMessageButton onClick={onCompose} />
      </div>
    );
  }

  return (
    <div className="space-y-4 p-3">
      <div className="mx-auto max-w-3xl space-y-3 rounded-lg border border-slate-200 bg-white p-3">
        <div className="flex gap-2">
          <div className="relative flex-1">
            <SearchIcon className="pointer-events-none absolute left-2.5 top-1/2 -translate-y-1/2 text-slate-400" />
            <input
              ref={search}
              type="search"
              value={filters.search}
              onChange={(e) => set({ search: e.target.value })}
              placeholder="Rechercher par sujet ou expéditeur..."
              aria-label="Rechercher par sujet ou expéditeur"
              className="w-full rounded-md border border-slate-300 py-1.5 pl-9 pr-8 text-sm focus:border-indigo-500 focus:outline-none focus:ring-1 focus:ring-indigo-500"
            />
            {filters.search !== "" && (
              <button
                type="button"
                aria-label="Effacer la recherche"
                className="absolute right-1.5 top-1/2 -translate-y-1/2 rounded p-1 text-slate-500 hover:bg-slate-100"
                onClick={() => {
                  set({ search: "" });
                  search.current?.focus();
                }}
              >
                <CloseIcon size={14} />
              </button>
            )}
          </div>
          <button
            type="button"
            title="Filtrer par date"
            aria-label="Filtrer par date"
            aria-pressed={dated}
            onClick={() => setDateDialog(true)}
            className={"rounded-md border p-2 " + (dated ? "border-indigo-600 bg-indigo-50 text-indigo-700" : "border-slate-300 text-slate-600 hover:bg-slate-50")}
          >
            <DateFilterIcon />
          </button>
        </div>
        <div className="flex flex-wrap gap-2">
          <button type="button" aria-pressed={filters.unreadOnly} className={chip(filters.unreadOnly)} onClick={() => set({ unreadOnly: !filters.unreadOnly })}>
            Non lus
            {unread > 0 && <span className="rounded-full bg-red-600 px-1.5 text-xs text-white">{unread}</span>}
          </button>
          <button type="button" aria-pressed={filters.sentOnly} className={chip(filters.sentOnly)} onClick={() => set({ sentOnly: !filters.sentOnly })}>
            Envoyés
          </button>
        </div>
      </div>

      {shown.length === 0 ? (
        <div className="flex flex-col items-center gap-3 py-12 text-center text-slate-500">
          {filters.search.trim() !== "" ? (
            <>
              <SearchIcon size={36} />
              <p>Aucun résultat pour "{filters.search.trim()}"</p>
            </>
          ) : (
            <>
              <MessageIcon size={36} />
              <p>Aucun message correspondant</p>
            </>
          )}
        </div>
      ) : (
        <div className="mx-auto max-w-3xl space-y-4">
          <NewMessageButton onClick={onCompose} />
          {groups.map((group) => (
            <section key={group.group} aria-labelledby={"group-" + group.group}>
              <h3 id={"group-" + group.group} className="mb-2 text-xs font-bold uppercase tracking-wide text-slate-500">
                {group.heading}
              </h3>
              <ul className="space-y-2">
                {group.items.map((d) => (
                  <li key={d.participantsMessageID}>
                    <DiscussionCard discussion={d} selected={d.participantsMessageID === openId} onOpen={() => onOpen(d)} />
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </div>
      )}

      {dateDialog && (
        <DateFilterDialog
          after={filters.after}
          before={filters.before}
          discussions={discussions}
          onClose={() => setDateDialog(false)}
          onApply={(after, before) => {
            set({ after, before });
            setDateDialog(false);
          }}
        />
      )}
    </div>
  );
}

function NewMessageButton({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="inline-flex items-center gap-2 rounded-md bg-indigo-600 px-3 py-2 text-sm font-semibold text-white hover:bg-indigo-700 focus-visible:outline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-indigo-600"
    >
      <PlusIcon size={16} />
      Nouveau message
    </button>
  );
}

/**
 * The list's search and filters, applied in a fixed order: search text, labels, unread only,
 * sent only, then the date bounds.
 */
import type { Discussion } from "../../core/records/messaging";

export interface DiscussionFilters {
  search: string;
  /** Identifiers of the selected labels. */
  labels: ReadonlySet<string>;
  unreadOnly: boolean;
  sentOnly: boolean;
  /** yyyy-mm-dd bounds, empty when not set. */
  after: string;
  before: string;
}

export const NO_FILTERS: DiscussionFilters = {
  search: "",
  labels: new Set(),
  unreadOnly: false,
  sentOnly: false,
  after: "",
  before: "",
};

type DateOf = (discussion: Discussion) => Date | null;

function dayFromInput(day: string, hours: number, minutes: number, seconds: number, ms: number): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!match) return null;
  return new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), hours, minutes, seconds, ms);
}

/** 00:00 of a yyyy-mm-dd day. */
export const startOfDay = (day: string) => dayFromInput(day, 0, 0, 0, 0);
/** 23:59:59.999 of a yyyy-mm-dd day. */
export const endOfDay = (day: string) => dayFromInput(day, 23, 59, 59, 999);

/** Within the date bounds; without any bound everything is; with one, a discussion without date is not. */
export function withinDates(date: Date | null, after: string, before: string): boolean {
  const from = after ? startOfDay(after) : null;
  const to = before ? endOfDay(before) : null;
  if (!from && !to) return true;
  if (!date || Number.isNaN(date.getTime())) return false;
  return (!from || date >= from) && (!to || date <= to);
}

export function matchesSearch(discussion: Discussion, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (!needle) return true;
  return [discussion.subject, discussion.creator, discussion.recipientName].some((text) =>
    (text ?? "").toLowerCase().includes(needle),
  );
}

export function filterDiscussions(list: readonly Discussion[], filters: DiscussionFilters, dateOf: DateOf): Discussion[] {
  return list.filter(
    (d) =>
      matchesSearch(d, filters.search) &&
      (filters.labels.size === 0 || (d.folders ?? []).some((label) => filters.labels.has(label.id))) &&
      (!filters.unreadOnly || d.numberOfMessagesUnread > 0) &&
      (!filters.sentOnly || !d.creator) &&
      withinDates(dateOf(d), filters.after, filters.before),
  );
}

export const anyFilter = (f: DiscussionFilters) =>
  f.search.trim() !== "" || f.labels.size > 0 || f.unreadOnly || f.sentOnly || f.after !== "" || f.before !== "";

/** "3 messages correspondants", "1 message correspondant", "0 messages correspondants". */
export function matchingCountText(count: number): string {
  const s = count === 1 ? "" : "s";
  return `${count} message${s} correspondant${s}`;
}

/** Total unread messages over the whole list (the "Non lus" chip). */
export const totalUnread = (list: readonly Discussion[]) =>
  list.reduce((sum, d) => sum + Math.max(0, Number(d.numberOfMessagesUnread) || 0), 0);

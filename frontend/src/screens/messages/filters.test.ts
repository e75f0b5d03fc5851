import { describe, expect, it } from "vitest";
import { filterDiscussions, matchingCountText, NO_FILTERS, totalUnread, withinDates, type DiscussionFilters } from "./filters";
import type { Discussion } from "../../core/records/messaging";

const sorties = { id: "15#E1", name: "Sorties", kind: 1, color: "#3498DB" };
const conseils = { id: "15#E2", name: "Conseils", kind: 1 };
const d = (id: string, extra: Partial<Discussion>): Discussion => ({
  participantsMessageID: id,
  subject: "",
  numberOfMessages: 1,
  numberOfMessagesUnread: 0,
  numberOfDrafts: 0,
  closed: false,
  folders: [],
  ...extra,
});
const list: Discussion[] = [
  d("A", { subject: "Sortie au musée", recipientName: "DURAND Anne", date: "14/12/2026 10:00", folders: [sorties], numberOfMessagesUnread: 1 }),
  d("B", { subject: "Conseil de classe", creator: "PETIT Marc", date: "12/03/2024 00:00", folders: [conseils] }),
  d("C", { subject: "Information", creator: "Vie scolaire", date: "28/12/2025 00:00" }),
  d("D", { subject: "Absence de BERNARD Lucas", creator: "LEROY Paul", date: "16/12/2026 08:15", numberOfMessagesUnread: 3 }),
  d("E", { subject: "Sans date", creator: "Musée des Beaux-Arts" }),
];
// dd/mm/yyyy HH:MM read as local time.
const dateOf = (x: Discussion) => {
  const m = /^(\d{2})\/(\d{2})\/(\d{4}) (\d{2}):(\d{2})$/.exec(x.date ?? "");
  return m ? new Date(+m[3], +m[2] - 1, +m[1], +m[4], +m[5]) : null;
};
const ids = (f: Partial<DiscussionFilters>) => filterDiscussions(list, { ...NO_FILTERS, ...f }, dateOf).map((x) => x.participantsMessageID);

describe("filterDiscussions", () => {
  it.each<[string, Partial<DiscussionFilters>, string[]]>([
    ["no filter keeps the list order", {}, ["A", "B", "C", "D", "E"]],
    ["search in the subject, trimmed, any case", { search: "  CONSEIL " }, ["B"]],
    ["search in the creator", { search: "leroy" }, ["D"]],
    ["search in the addressees", { search: "durand" }, ["A"]],
    ["search matching two fields of different discussions", { search: "musée" }, ["A", "E"]],
    ["search matching nothing", { search: "piscine" }, []],
    ["a blank search is no search", { search: "   " }, ["A", "B", "C", "D", "E"]],
    ["any of the selected labels", { labels: new Set(["15#E1", "15#E2"]) }, ["A", "B"]],
    ["unread only", { unreadOnly: true }, ["A", "D"]],
    ["sent only: started by the teacher", { sentOnly: true }, ["A"]],
    ["unread and sent together", { unreadOnly: true, sentOnly: true }, ["A"]],
    ["search and unread together", { search: "musée", unreadOnly: true }, ["A"]],
    ["after a day includes that day from 00:00", { after: "2026-12-14" }, ["A", "D"]],
    ["before a day includes it until 23:59:59.999", { before: "2026-12-14" }, ["A", "B", "C"]],
    ["both bounds", { after: "2025-01-01", before: "2026-12-15" }, ["A", "C"]],
    ["a bound drops discussions without date", { after: "2000-01-01" }, ["A", "B", "C", "D"]],
    ["label and date together", { labels: new Set(["15#E2"]), after: "2025-01-01" }, []],
    ["search, unread and a bound", { search: "a", unreadOnly: true, before: "2026-12-15" }, ["A"]],
  ])("%s", (_name, filters, expected) => {
    expect(ids(filters)).toEqual(expected);
  });
});

describe("withinDates", () => {
  it("reads the bounds as whole local days", () => {
    expect(withinDates(new Date(2026, 11, 14, 23, 59, 59, 999), "", "2026-12-14")).toBe(true);
    expect(withinDates(new Date(2026, 11, 15), "", "2026-12-14")).toBe(false);
    expect(withinDates(new Date(2026, 11, 13, 23, 59), "2026-12-14", "")).toBe(false);
    expect(withinDates(null, "", "")).toBe(true);
  });
});

describe("counts", () => {
  it.each([
    [0, "0 messages correspondants"],
    [1, "1 message correspondant"],
    [2, "2 messages correspondants"],
  ])("%i", (n, text) => expect(matchingCountText(n)).toBe(text));

  it("adds the unread messages of every discussion", () => {
    expect(totalUnread(list)).toBe(4);
  });
});

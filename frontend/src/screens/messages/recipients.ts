/** Rules of the new-discussion dialog: tabs, the recipient list shown, the selection. */
import { RECIPIENT_KIND, type Recipient, type RecipientChoice } from "../../core/records/messaging";

const { teacher: TEACHER_KIND, student: STUDENT_KIND, personal: STAFF_KIND } = RECIPIENT_KIND;

export const RECIPIENT_TABS: readonly { kind: number; label: string }[] = [
  { kind: TEACHER_KIND, label: "Professeurs" },
  { kind: STUDENT_KIND, label: "Élèves" },
  { kind: STAFF_KIND, label: "Personnels" },
];

export type RecipientLists = Partial<Record<number, Recipient[]>>;

/** Tabs whose list is not empty, or all three when every list is empty. */
export function shownTabs(lists: RecipientLists): number[] {
  const kinds = RECIPIENT_TABS.map((t) => t.kind);
  const withPeople = kinds.filter((kind) => (lists[kind]?.length ?? 0) > 0);
  return withPeople.length > 0 ? withPeople : kinds;
}

/** The preferred kind when its tab is shown (teachers by default), else the first shown tab. */
export function firstTab(shown: number[], preferred: number = TEACHER_KIND): number {
  return shown.includes(preferred) ? preferred : shown[0];
}

const collator = new Intl.Collator("fr");

/** The distinct class names of a list, in French order. */
export function classNames(list: readonly Recipient[]): string[] {
  return [...new Set(list.map((r) => r.className).filter((c): c is string => !!c))].sort(collator.compare);
}

/**
 * The list shown: filtered by the search text unless blank (lower-case, untrimmed, in the name
 * or the class name), then by the class; students sorted by name.
 */
export function visibleRecipients(
  list: readonly Recipient[],
  kind: number,
  search: string,
  classFilter: string,
): Recipient[] {
  const needle = search.toLowerCase();
  let shown = list.filter(
    (r) =>
      search.trim() === "" ||
      (r.name ?? "").toLowerCase().includes(needle) ||
      (r.className ?? "").toLowerCase().includes(needle),
  );
  if (classFilter) shown = shown.filter((r) => r.className === classFilter);
  if (kind === STUDENT_KIND) shown = [...shown].sort((a, b) => collator.compare(a.name ?? "", b.name ?? ""));
  return shown;
}

export const sameRecipient = (a: Pick<Recipient, "kind" | "id">, b: Pick<Recipient, "kind" | "id">) =>
  a.kind === b.kind && a.id === b.id;

export function toggleRecipient<R extends RecipientChoice>(selected: readonly R[], recipient: R): R[] {
  return selected.some((r) => sameRecipient(r, recipient))
    ? selected.filter((r) => !sameRecipient(r, recipient))
    : [...selected, recipient];
}

/** Details line of a row: the subject names and the function, when there are any. */
export function recipientDetails(r: Pick<Recipient, "subjects" | "function">): string {
  const subjects = (r.subjects ?? []).map((s) => s.name).join(", ");
  return [subjects, r.function?.name ?? ""].filter(Boolean).join(" — ");
}

export const hasDetails = (r: Pick<Recipient, "subjects" | "function">) => (r.subjects?.length ?? 0) > 0 || !!r.function?.name;

/** A direct addressee's entry in its kind's list: the one with exactly that name. */
export const findByName = (list: readonly Recipient[], name: string) => list.find((r) => r.name === name);

/** What createDiscussion sends for each recipient. */
export const recipientPayload = (r: RecipientChoice): RecipientChoice => ({ id: r.id, kind: r.kind, name: r.name });

/** Age groups of the discussion list: today, the last seven days, older. */

export type AgeGroup = "today" | "week" | "older";

export const AGE_GROUP_HEADINGS: Record<AgeGroup, string> = {
  today: "Aujourd'hui",
  week: "Cette semaine",
  older: "Plus ancien",
};

const ORDER: AgeGroup[] = ["today", "week", "older"];

/** Local midnight of `now`'s day, moved by `days` calendar days (daylight saving safe). */
function midnight(now: Date, days = 0): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + days);
}

export function ageGroupOf(date: Date | null, now: Date): AgeGroup {
  if (!date || Number.isNaN(date.getTime())) return "older";
  if (date >= midnight(now)) return "today";
  if (date >= midnight(now, -7)) return "week";
  return "older";
}

export interface Group<T> {
  group: AgeGroup;
  heading: string;
  items: T[];
}

/** The non-empty groups, always in the order today, week, older; items keep their order. */
export function groupByAge<T>(items: readonly T[], dateOf: (item: T) => Date | null, now: Date): Group<T>[] {
  const buckets: Record<AgeGroup, T[]> = { today: [], week: [], older: [] };
  for (const item of items) buckets[ageGroupOf(dateOf(item), now)].push(item);
  return ORDER.filter((group) => buckets[group].length > 0).map((group) => ({
    group,
    heading: AGE_GROUP_HEADINGS[group],
    items: buckets[group],
  }));
}

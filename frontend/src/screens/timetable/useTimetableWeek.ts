/** The items of one week, read through the data hook; dates read back with the lesson date rule. */
import { useMemo } from "react";
import { useDataAccess } from "../../core/dataAccess";
import { timetableItems, type TimetableItem } from "../../core/records";
import { useCommand } from "../../core/useCommand";
import { parseLessonDate } from "../../ui/dates";
import type { Placed } from "./week";

export type PlacedItem = Placed<TimetableItem>;

export function useTimetableWeek(monday: string) {
  const data = useDataAccess();
  const week = useCommand(["timetable", monday], () => data.fetchTimetable(monday).then(timetableItems));
  const placed = useMemo<PlacedItem[]>(
    () =>
      (week.data ?? []).map((item) => ({ item, start: parseLessonDate(item.startDate), end: parseLessonDate(item.endDate) })),
    [week.data],
  );
  return { ...week, placed };
}

/**
 * "Exporter la semaine": the shown week as an iCalendar file. The one iCalendar writer is the
 * native core's: on the desktop the core writes the week and the host saves it where the
 * teacher chooses; in a browser the companion service writes it (GET "/api/timetable/ics" with
 * the week's `date`, answering {ics}) and the browser downloads it.
 */
import type { AuthedCalls } from "../../core/api";
import { saveTextFile } from "../../core/exports";
import { localFunctions } from "../../core/native";

export const weekFileName = (monday: string) => `emploi-du-temps-${monday}.ics`;

/** Saves the week of `monday` (yyyy-mm-dd); false when the teacher cancelled the dialog. */
export async function exportWeek(monday: string, native: boolean, api: Pick<AuthedCalls, "fetchApi">): Promise<boolean> {
  const text = native
    ? await localFunctions.exportTimetableIcs(monday)
    : (await api.fetchApi<{ ics?: string }>("/api/timetable/ics", { date: monday })).ics;
  if (typeof text !== "string" || !text.startsWith("BEGIN:VCALENDAR"))
    throw new Error("Le calendrier de la semaine n'a pas pu être préparé.");
  return saveTextFile(weekFileName(monday), text, "text/calendar;charset=utf-8", native);
}

/** The five root sections, always in this order, with fresh loaders for the week asked. */
import { loadBulletins } from "./bulletins";
import { loadDiary } from "./diary";
import { loadGrades } from "./grades";
import { loadMessages } from "./messages";
import { weekMonday } from "./spoken";
import { loadTimetable } from "./timetable";
import type { MenuData, MenuNode } from "./types";

export const SECTION_IDS = ["edt", "notes", "bulletins", "messages", "cahier"] as const;

export function buildRoot(data: MenuData, weekOffset: number, today: Date = new Date()): MenuNode[] {
  const monday = weekMonday(today, weekOffset);
  return [
    { id: "edt", label: "Emploi du temps", loader: loadTimetable(data, monday) },
    { id: "notes", label: "Notes", loader: loadGrades(data) },
    { id: "bulletins", label: "Bulletins", loader: loadBulletins(data) },
    { id: "messages", label: "Messages", loader: loadMessages(data) },
    { id: "cahier", label: "Cahier de textes", loader: loadDiary(data, monday) },
  ];
}

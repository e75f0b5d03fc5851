/** The "Emploi du temps" section: the week's days, each with its lessons. */
import { timetableItems, type TimetableItem, type TimetableReply } from "../../../core/records";
import { addDays, byStartDay, dayKey, joinParts, recordDate, spokenDay, spokenTime } from "./spoken";
import type { MenuData, MenuNode } from "./types";

/** Lesson kinds that are not lessons of the week (1) or are not the teacher's to give (4). */
const LEFT_OUT_KINDS = [1, 4];

function itemNode(item: TimetableItem, start: Date, id: string): MenuNode {
  const end = recordDate(item.endDate);
  const lesson = item.is === "lesson" ? item : null;
  // An outing or a detention has a title instead of a subject.
  const subject = lesson?.subject?.name || (item.is !== "lesson" ? item.title : undefined) || "";
  const teachers = item.is === "activity" ? [] : item.teacherNames;
  const label = joinParts(
    [
      spokenTime(start) + (end ? " à " + spokenTime(end) : ""),
      subject || "Sans matière",
      lesson?.groupNames.join(", "),
      item.is === "activity" ? "" : item.classrooms.join(", "),
    ],
    ", ",
  );
  const detail = joinParts(
    [
      lesson?.canceled && "Cours annulé",
      lesson?.test && "Évaluation",
      lesson?.status,
      teachers.length > 0 && "Professeur: " + teachers.join(", "),
    ],
    ". ",
  );
  return { id, label, detail: detail || undefined, spellable: subject || undefined };
}

/** The day nodes of the week starting on `monday`: Monday to Friday, Saturday when it has lessons. */
export function timetableDays(reply: TimetableReply, monday: Date): MenuNode[] {
  const items = timetableItems(reply).filter((item) => !(item.is === "lesson" && LEFT_OUT_KINDS.includes(item.kind)));
  const days = byStartDay(items);
  const nodes: MenuNode[] = [];
  for (let i = 0; i < 6; i++) {
    const day = addDays(monday, i);
    const key = dayKey(day);
    const list = days.get(key) ?? [];
    if (i === 5 && list.length === 0) continue;
    const spoken = spokenDay(day);
    nodes.push({
      id: "edt-" + key,
      label: list.length > 0 ? `${spoken}, ${list.length} cours` : `${spoken}, aucun cours`,
      spellable: spoken,
      children: list.length > 0 ? list.map(({ item, start }, index) => itemNode(item, start, `edt-${key}-${index}`)) : undefined,
    });
  }
  return nodes;
}

export const loadTimetable = (data: MenuData, monday: Date) => async (): Promise<MenuNode[]> =>
  timetableDays(await data.fetchTimetable(dayKey(monday)), monday);

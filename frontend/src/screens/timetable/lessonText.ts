/** What a timetable block says about any item: lessons, outings and detentions alike. */
import type { TimetableItem } from "../../core/records";
import { lessonPalette, NEUTRAL_STYLE, type PaletteStyle } from "../../ui/palette";

export const itemTitle = (item: TimetableItem) =>
  item.is === "lesson" ? item.subject?.name || "Cours" : item.title || (item.is === "activity" ? "Sortie pédagogique" : "Retenue");

export const itemGroups = (item: TimetableItem) =>
  item.is === "lesson" ? item.groupNames : item.is === "activity" && item.resourceValue ? [item.resourceValue] : [];

export const itemRooms = (item: TimetableItem) => (item.is === "activity" ? [] : item.classrooms);
export const itemTeachers = (item: TimetableItem) => (item.is === "activity" ? [] : item.teacherNames);
export const itemStaff = (item: TimetableItem) => (item.is === "activity" ? [] : item.personalNames);
export const itemStatus = (item: TimetableItem) => (item.is === "lesson" ? item.status : undefined);
export const itemCanceled = (item: TimetableItem) => item.is === "lesson" && item.canceled;
export const itemHasDiary = (item: TimetableItem) => item.is === "lesson" && Boolean(item.lessonResourceID);

export const itemPalette = (item: TimetableItem): PaletteStyle =>
  item.is === "lesson" ? lessonPalette(item) : NEUTRAL_STYLE;

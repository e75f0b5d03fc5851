/** Titles, icons and navigation entries of the signed-in pages. */
import type { ComponentType, SVGProps } from "react";
import {
  AppIcon,
  BookIcon,
  CalendarIcon,
  CheckListIcon,
  GradesIcon,
  HomeIcon,
  MessageIcon,
  ReportIcon,
  SettingsIcon,
} from "./icons";

type IconComponent = ComponentType<SVGProps<SVGSVGElement> & { size?: number }>;

export interface PageInfo {
  title: string;
  announced: boolean;
  Icon: IconComponent;
  /** A sub-page names its parent, whose link is shown before the title and whose icon is used. */
  parent?: { path: string; title: string };
}

const PAGES: Record<string, PageInfo> = {
  "/apercu": { title: "Aperçu", announced: true, Icon: HomeIcon },
  "/appel": { title: "Faire l'appel", announced: true, Icon: CheckListIcon },
  "/timetable": { title: "Emploi du temps", announced: true, Icon: CalendarIcon },
  "/cahier-de-textes": { title: "Cahier de textes", announced: true, Icon: BookIcon },
  "/grades": { title: "Notes", announced: true, Icon: GradesIcon },
  "/bulletin": { title: "Bulletins", announced: true, Icon: ReportIcon },
  "/messages": { title: "Messages", announced: true, Icon: MessageIcon },
  "/accessibility": {
    title: "Accessibilité",
    announced: true,
    Icon: SettingsIcon,
    parent: { path: "/settings", title: "Paramètres" },
  },
  "/settings": { title: "Paramètres", announced: false, Icon: SettingsIcon },
};

const OTHER: PageInfo = { title: "Quendel", announced: false, Icon: AppIcon };

export function pageInfo(pathname: string): PageInfo {
  return PAGES[pathname] ?? OTHER;
}

/** What the live region says on arriving at a page ("" for pages that are not announced). */
export function pageAnnouncement(pathname: string): string {
  const info = pageInfo(pathname);
  return info.announced ? "Page " + info.title : "";
}

export interface NavEntry {
  path: string;
  label: string;
  Icon: IconComponent;
  badge?: boolean;
}

export const SIDE_ENTRIES: NavEntry[] = [
  { path: "/apercu", label: "Apercu", Icon: HomeIcon },
  { path: "/appel", label: "Faire l'appel", Icon: CheckListIcon },
  { path: "/timetable", label: "EDT", Icon: CalendarIcon },
  { path: "/cahier-de-textes", label: "Cahier de textes", Icon: BookIcon },
  { path: "/grades", label: "Notes", Icon: GradesIcon },
  { path: "/bulletin", label: "Bulletins", Icon: ReportIcon },
  { path: "/messages", label: "Messages", Icon: MessageIcon, badge: true },
];

export const INFO_MENU_ENTRIES: NavEntry[] = [
  { path: "/timetable", label: "Emploi du temps", Icon: CalendarIcon },
  { path: "/cahier-de-textes", label: "Cahier de textes", Icon: BookIcon },
  { path: "/grades", label: "Notes", Icon: GradesIcon },
  { path: "/bulletin", label: "Bulletins", Icon: ReportIcon },
  { path: "/messages", label: "Messages", Icon: MessageIcon, badge: true },
];

export const INFO_PATHS = INFO_MENU_ENTRIES.map((entry) => entry.path);
export const SETTINGS_PATHS = ["/accessibility", "/settings"];

/** Badge text for an unread count; null when nothing is unread. */
export function unreadBadgeText(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 99 ? "99+" : String(count);
}

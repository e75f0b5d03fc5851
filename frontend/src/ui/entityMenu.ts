/**
 * What the menu of a student, teacher or class name offers, and where the menu goes. Pure: the
 * component is ui/EntityMenu.tsx.
 */

export type EntityKind = "student" | "teacher" | "class";

export interface Entity {
  name: string;
  kind: EntityKind;
  /** A student's class name. */
  className?: string;
  /** A student's class identifier, or the class's own. */
  classId?: string;
}

export type EntityAction =
  | { type: "navigate"; to: string }
  | { type: "evolution" }
  | { type: "compose"; recipientKind: number };

export interface EntityMenuItem {
  label: string;
  icon: "report" | "grades" | "chart" | "message";
  action: EntityAction;
}

const query = (params: Record<string, string | undefined>) => {
  const search = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) if (value) search.set(key, value);
  return search.toString();
};

/** The class designated by identifier when known, else by name. */
const classParams = (entity: Entity, name?: string) =>
  entity.classId ? { classId: entity.classId } : { class: name };

export function entityMenuItems(entity: Entity, pathname: string): EntityMenuItem[] {
  const items: EntityMenuItem[] = [];
  if (entity.kind === "student") {
    if (pathname !== "/bulletin") {
      items.push({
        label: "Voir le bulletin",
        icon: "report",
        action: { type: "navigate", to: "/bulletin?" + query({ student: entity.name, ...classParams(entity, entity.className) }) },
      });
    }
    if (pathname !== "/grades" && (entity.classId || entity.className)) {
      items.push({
        label: "Voir les notes",
        icon: "grades",
        action: { type: "navigate", to: "/grades?" + query(classParams(entity, entity.className)) },
      });
    }
    items.push({ label: "Voir l'évolution", icon: "chart", action: { type: "evolution" } });
    items.push({ label: "Envoyer un message", icon: "message", action: { type: "compose", recipientKind: 4 } });
  } else if (entity.kind === "teacher") {
    items.push({ label: "Envoyer un message", icon: "message", action: { type: "compose", recipientKind: 3 } });
  } else if (pathname !== "/grades") {
    items.push({
      label: "Voir les notes",
      icon: "grades",
      action: { type: "navigate", to: "/grades?" + query(classParams(entity, entity.name)) },
    });
  }
  return items;
}

export const MENU_WIDTH = 220;
export const MENU_GAP = 4;
export const EDGE_MARGIN = 8;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * Below the name, or above it when there is less room below than above and less than the
 * menu's height; 4 px from the name, at least 8 px from the window's edges.
 */
export function placeMenu(
  anchor: Box,
  menu: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const below = viewport.height - (anchor.top + anchor.height);
  const above = anchor.top;
  const goesAbove = below < above && below < menu.height + MENU_GAP + EDGE_MARGIN;
  let top = goesAbove ? anchor.top - MENU_GAP - menu.height : anchor.top + anchor.height + MENU_GAP;
  top = Math.max(EDGE_MARGIN, Math.min(top, viewport.height - EDGE_MARGIN - menu.height));
  let left = anchor.left;
  left = Math.max(EDGE_MARGIN, Math.min(left, viewport.width - EDGE_MARGIN - menu.width));
  return { left, top };
}

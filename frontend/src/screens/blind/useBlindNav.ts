/** The walk of the menu tree for the page: one navigator per data facade, redrawn on every change. */
import { useMemo, useState } from "react";
import { buildRoot } from "./menu/root";
import type { MenuData } from "./menu/types";
import { BlindNavigator } from "./navigator";

export function useBlindNav(data: MenuData): BlindNavigator {
  const [, redraw] = useState(0);
  return useMemo(() => new BlindNavigator((offset) => buildRoot(data, offset), () => redraw((n) => n + 1)), [data]);
}

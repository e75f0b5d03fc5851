/**
 * The walk through the menu tree: a stack of levels, each a list of nodes with the selected one.
 * Pure state with operations that return the node that became current (null when nothing
 * happened); the page's hook (useBlindNav.ts) redraws on every change.
 */
import { hasBelow, type MenuNode } from "./menu/types";

export interface Level {
  nodes: MenuNode[];
  index: number;
}

export const MAIN_MENU = "Menu principal";

/** Lower case without accents (canonical decomposition, combining marks removed). */
export const foldForSearch = (text: string): string => text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();

export class BlindNavigator {
  levels: Level[] = [];
  loading = false;
  weekOffset = 0;
  // Raised when the root is rebuilt: a loader that ends after that is ignored.
  private epoch = 0;

  constructor(
    private readonly buildRoot: (weekOffset: number) => MenuNode[],
    private readonly onChange: () => void = () => {},
  ) {}

  private changed() {
    this.onChange();
  }

  private get top(): Level | undefined {
    return this.levels[this.levels.length - 1];
  }

  get current(): MenuNode | null {
    const top = this.top;
    return top ? (top.nodes[top.index] ?? null) : null;
  }

  get depth(): number {
    return this.levels.length;
  }

  get canGoBack(): boolean {
    return this.depth > 1;
  }

  get currentHasChildren(): boolean {
    return hasBelow(this.current);
  }

  get total(): number {
    return this.top?.nodes.length ?? 0;
  }

  get position(): string {
    const top = this.top;
    return top && top.nodes.length > 0 ? `${top.index + 1}/${top.nodes.length}` : "";
  }

  /** The first node of the current level (its section names the help's week keys). */
  get firstOfLevel(): MenuNode | null {
    return this.top?.nodes[0] ?? null;
  }

  getLevelName(): string {
    if (this.depth <= 1) return MAIN_MENU;
    const below = this.levels[this.depth - 2];
    return below.nodes[below.index]?.label ?? MAIN_MENU;
  }

  get breadcrumb(): string {
    const labels = this.levels
      .slice(0, -1)
      .map((level) => level.nodes[level.index]?.label ?? "")
      .filter((label) => label !== "");
    return [MAIN_MENU, ...labels].join(" › ");
  }

  private rootFor(weekOffset: number): MenuNode[] {
    this.epoch++;
    this.loading = false;
    this.weekOffset = weekOffset;
    return this.buildRoot(weekOffset);
  }

  init(weekOffset = 0): MenuNode | null {
    this.levels = [{ nodes: this.rootFor(weekOffset), index: 0 }];
    this.changed();
    return this.current;
  }

  private select(index: number): MenuNode | null {
    const top = this.top;
    if (!top || top.nodes.length === 0) return null;
    top.index = index;
    this.changed();
    return this.current;
  }

  moveLeft(): MenuNode | null {
    const top = this.top;
    if (!top || top.nodes.length === 0) return null;
    return this.select((top.index - 1 + top.nodes.length) % top.nodes.length);
  }

  moveRight(): MenuNode | null {
    const top = this.top;
    if (!top || top.nodes.length === 0) return null;
    return this.select((top.index + 1) % top.nodes.length);
  }

  moveUp(): MenuNode | null {
    if (this.depth <= 1) return null;
    this.levels = this.levels.slice(0, -1);
    this.changed();
    return this.current;
  }

  /** Runs a node's loader once; null on failure (logged) or when the root changed meanwhile. */
  private async load(node: MenuNode): Promise<MenuNode[] | null> {
    const loader = node.loader;
    if (!loader) return node.children ?? [];
    const epoch = this.epoch;
    this.loading = true;
    this.changed();
    try {
      const children = await loader();
      if (epoch !== this.epoch) return null;
      node.children = Array.isArray(children) ? children : [];
      delete node.loader;
      return node.children;
    } catch (error) {
      console.error("[useBlindNav] loader error:", error);
      return null;
    } finally {
      if (epoch === this.epoch) {
        this.loading = false;
        this.changed();
      }
    }
  }

  async moveDown(): Promise<MenuNode | null> {
    const node = this.current;
    if (!node || this.loading) return null;
    const levelsBefore = this.levels;
    const children = await this.load(node);
    // Another move happened while reading: this one no longer applies.
    if (!children || children.length === 0 || this.levels !== levelsBefore || this.current !== node) return null;
    this.levels = [...this.levels, { nodes: children, index: 0 }];
    this.changed();
    return this.current;
  }

  jumpToIndex(index: number): MenuNode | null {
    const top = this.top;
    if (!top || top.nodes.length === 0) return null;
    return this.select(Math.max(0, Math.min(top.nodes.length - 1, index)));
  }

  jumpToSection(sectionId: string): MenuNode | null {
    const root = this.rootFor(this.weekOffset);
    const index = root.findIndex((node) => node.id === sectionId);
    this.levels = [{ nodes: root, index: Math.max(0, index) }];
    this.changed();
    return index >= 0 ? this.current : null;
  }

  private async changeWeek(step: number): Promise<MenuNode | null> {
    const section = this.levels[0]?.nodes[this.levels[0].index]?.id ?? "edt";
    const root = this.rootFor(this.weekOffset + step);
    const index = Math.max(0, root.findIndex((node) => node.id === section));
    this.levels = [{ nodes: root, index }];
    this.changed();
    const node = root[index];
    if (!node.loader) return node;
    const levelsBefore = this.levels;
    const children = await this.load(node);
    if (!children || children.length === 0 || this.levels !== levelsBefore) return this.levels === levelsBefore ? node : null;
    this.levels = [...this.levels, { nodes: children, index: 0 }];
    this.changed();
    return this.current;
  }

  nextWeek(): Promise<MenuNode | null> {
    return this.changeWeek(1);
  }

  prevWeek(): Promise<MenuNode | null> {
    return this.changeWeek(-1);
  }

  search(text: string): MenuNode | null {
    const wanted = foldForSearch(text);
    const top = this.top;
    if (!top || wanted === "") return null;
    const index = top.nodes.findIndex((node) => foldForSearch(node.label).includes(wanted));
    return index >= 0 ? this.select(index) : null;
  }
}

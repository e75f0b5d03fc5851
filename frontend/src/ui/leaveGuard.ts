/**
 * Unsaved changes, application-wide. A screen holding edits not yet saved registers a guard;
 * whatever would drop them (another route, another account, signing out, closing the window)
 * first calls `confirmLeave`, which lets the screen ask the teacher. Plain module state: one
 * page, one thread.
 */

/** What the teacher chose in the unsaved-changes dialog. */
export type LeaveChoice = "save" | "discard" | "stay";

export interface LeaveGuard {
  /** Whether leaving now would lose something. */
  isDirty(): boolean;
  /** Asks the teacher and acts on the answer; true when leaving may go on. */
  ask(): Promise<boolean>;
}

const guards = new Set<LeaveGuard>();

/** Registers a guard; the returned function removes it. */
export function registerLeaveGuard(guard: LeaveGuard): () => void {
  guards.add(guard);
  return () => {
    guards.delete(guard);
  };
}

export function hasUnsavedChanges(): boolean {
  for (const guard of guards) if (guard.isDirty()) return true;
  return false;
}

/** True when nothing would be lost, or when every screen with edits let the teacher go. */
export async function confirmLeave(): Promise<boolean> {
  for (const guard of [...guards]) {
    if (guard.isDirty() && !(await guard.ask())) return false;
  }
  return true;
}

/**
 * The outcome of a choice: staying keeps everything; discarding lets go; saving lets go only
 * once the save succeeded (a failed save keeps the edits on screen with its error).
 */
export async function settleLeave(choice: LeaveChoice, save?: () => Promise<boolean>): Promise<boolean> {
  if (choice === "stay") return false;
  if (choice === "discard") return true;
  return save ? save() : false;
}

/**
 * The in-application address a click on `target` would open, when that leaves the current
 * page: a same-origin link, opened in place, to another path or query. Anything else (a new
 * tab, a modified click, an outside address, the same page) is not a leave.
 */
export function leavingLinkTarget(
  target: EventTarget | null,
  event: Pick<MouseEvent, "button" | "metaKey" | "ctrlKey" | "shiftKey" | "altKey" | "defaultPrevented">,
  location: Pick<Location, "origin" | "pathname" | "search">,
): string | null {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey)
    return null;
  const anchor = target instanceof Element ? target.closest("a[href]") : null;
  if (!anchor || (anchor.getAttribute("target") ?? "_self") !== "_self" || anchor.hasAttribute("download")) return null;
  let url: URL;
  try {
    url = new URL(anchor.getAttribute("href") ?? "", location.origin + location.pathname + location.search);
  } catch {
    return null;
  }
  // (URL.origin is "null" for the desktop's own "app:" scheme: compare the address itself.)
  if (!url.href.startsWith(location.origin + "/")) return null;
  if (url.pathname === location.pathname && url.search === location.search) return null;
  return url.pathname + url.search + url.hash;
}

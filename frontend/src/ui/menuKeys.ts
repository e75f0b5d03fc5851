/**
 * The keyboard of a menu (role "menu"): Down and Up move through the enabled items and wrap,
 * Home and End go to the first and the last, Escape closes it (the caller gives the focus back
 * to the menu's button), Tab closes it and lets the focus move on.
 *
 *   <div role="menu" ref={menu} onKeyDown={(e) => menuKeyDown(e, menu.current!, close)}>
 */

const ITEM = "[role=menuitem]:not([disabled]), [role=menuitemradio]:not([disabled]), [role=menuitemcheckbox]:not([disabled])";

export function menuItems(menu: HTMLElement): HTMLElement[] {
  return [...menu.querySelectorAll<HTMLElement>(ITEM)];
}

/** Focuses the first enabled item (on opening). */
export function focusFirstItem(menu: HTMLElement | null): void {
  if (menu) menuItems(menu)[0]?.focus();
}

interface KeyEvent {
  key: string;
  preventDefault(): void;
  stopPropagation(): void;
}

/** Handles the menu's keys; `close(refocus)` closes it, asking for the focus back on Escape. */
export function menuKeyDown(event: KeyEvent, menu: HTMLElement, close: (refocus: boolean) => void): void {
  const items = menuItems(menu);
  const at = items.indexOf(document.activeElement as HTMLElement);
  const go = (index: number) => {
    event.preventDefault();
    items[(index + items.length) % items.length]?.focus();
  };
  switch (event.key) {
    case "ArrowDown":
      return go(at + 1);
    case "ArrowUp":
      return go(at < 0 ? items.length - 1 : at - 1);
    case "Home":
      return go(0);
    case "End":
      return go(items.length - 1);
    case "Escape":
      event.preventDefault();
      event.stopPropagation();
      return close(true);
    case "Tab":
      return close(false);
  }
}

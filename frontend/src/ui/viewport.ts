/**
 * The part of the window a floating panel (popover, menu) may cover: the narrow layout's bottom
 * bar is fixed over the bottom of the window and drawn above the page, so a panel placed by the
 * window's height alone would slide under it.
 */

/** Marks the element fixed along the window's bottom edge (the bottom navigation bar). */
export const BOTTOM_BAR_ATTRIBUTE = "data-bottom-bar";

export function clearViewport(): { width: number; height: number } {
  const bar = document.querySelector(`[${BOTTOM_BAR_ATTRIBUTE}]`);
  const top = bar && bar.getClientRects().length > 0 ? bar.getBoundingClientRect().top : window.innerHeight;
  return { width: window.innerWidth, height: Math.min(window.innerHeight, Math.max(0, top)) };
}

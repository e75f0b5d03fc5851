/** Where the focus goes when a new page is shown: its heading, unless the teacher is already in the page. */

/** Delay before the focus moves into a newly shown page, once it has drawn its heading. */
export const FOCUS_DELAY_MS = 80;

/** While a screen's code is still loading, the focus waits for its heading (a few seconds at most). */
const FOCUS_RETRY_MS = 50;
const FOCUS_MAX_RETRIES = 60;

/** Moves the focus to the page's first heading, else to the main area; returns the retry timer. */
export function focusMainContent(attempt = 0, retry: (timer: ReturnType<typeof setTimeout>) => void = () => {}) {
  const main = document.getElementById("main-content");
  if (!main) return;
  // The teacher is already working in the page (a field opened by a click): leave the focus there.
  const active = document.activeElement;
  if (active && active !== main && main.contains(active)) return;
  const heading = main.querySelector<HTMLElement>("h1, h2");
  if (!heading && main.querySelector("[data-page-loading]") && attempt < FOCUS_MAX_RETRIES) {
    retry(setTimeout(() => focusMainContent(attempt + 1, retry), FOCUS_RETRY_MS));
    return;
  }
  const target = heading ?? main;
  if (!target.hasAttribute("tabindex")) target.setAttribute("tabindex", "-1");
  target.focus();
}

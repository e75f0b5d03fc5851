// Helpers of the screen journeys (diary, roll call): in-application navigation, window sizes
// and the dates the simulated school's week pattern is read with.
import { sleep, waitFor } from "./harness.mjs";

/** Opens an address of the application the way its own links do (no page reload). */
export async function goTo(host, pathAndQuery) {
  await host.exec(
    `history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate", { state: {} })); return true;`,
    [pathAndQuery],
  );
  const wanted = new URL(pathAndQuery, "http://x").pathname;
  await waitFor(`the page ${wanted}`, async () => new URL(await host.url()).pathname === wanted);
}

/** Resizes the window (wide and narrow layouts) and lets the page lay itself out again. */
export async function setWindowSize(host, width, height) {
  await host.wd("POST", host.route("/window/rect"), { width, height });
  await waitFor(`a ${width} px wide page`, () => host.exec("return Math.abs(window.innerWidth - arguments[0]) < 40;", [width]));
  await sleep(300);
}

const two = (n) => String(n).padStart(2, "0");
export const isoDay = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

/** Monday 00:00 of the week before this one: its lessons have all started. */
export function lastWeekMonday(now = new Date()) {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  d.setDate(d.getDate() - ((d.getDay() + 6) % 7) - 7);
  return d;
}

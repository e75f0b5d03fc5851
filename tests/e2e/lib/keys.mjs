// Real key presses through WebDriver's actions (the host turns them into key events of the
// window, so Tab moves the focus the way the engine does it, not the way a script would), and
// the focus as the keyboard leaves it.

/** WebDriver's codes of the keys the checks press. */
export const KEY = {
  tab: "\uE004",
  enter: "\uE007",
  shift: "\uE008",
  escape: "\uE00C",
};

/**
 * Presses `keys` one after the other, in one round trip. A key is a code of KEY or a
 * character; `{ shift: key }` presses it with Shift held.
 */
export async function pressKeys(host, keys) {
  const actions = [];
  for (const key of keys) {
    if (typeof key === "object" && key.shift) {
      actions.push({ type: "keyDown", value: KEY.shift }, { type: "keyDown", value: key.shift }, { type: "keyUp", value: key.shift }, { type: "keyUp", value: KEY.shift });
    } else {
      actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
    }
  }
  await host.wd("POST", host.route("/actions"), { actions: [{ type: "key", id: "keyboard", actions }] });
  await host.wd("DELETE", host.route("/actions")).catch(() => {});
}

/** The same key `count` times. */
export const times = (key, count) => Array.from({ length: count }, () => key);

/**
 * From now on, every element the focus lands on is recorded in the page with what a sighted
 * teacher sees of it: its name, whether it lies in the window, and its focus indicator (the
 * outline or box shadow it draws once any transition has ended). `takeFocusStops` returns the
 * records since the last call and clears them.
 */
export function recordFocusStops(host) {
  return host.exec(`if (!window.__kbStops) {
      window.__kbStops = [];
      document.addEventListener("focusin", (event) => {
        const el = event.target;
        if (!(el instanceof HTMLElement)) return;
        // A transition would report the indicator's first frame: read the final one.
        const transition = el.style.transition;
        el.style.transition = "none";
        const s = getComputedStyle(el);
        const outline = s.outlineStyle !== "none" && parseFloat(s.outlineWidth) > 0;
        const shadow = s.boxShadow !== "none" && s.boxShadow !== "";
        const r = el.getBoundingClientRect();
        window.__kbStops.push({
          tag: el.tagName.toLowerCase(),
          name: (el.getAttribute("aria-label") || el.innerText || el.getAttribute("title") || el.id || "").trim().replace(/\\s+/g, " ").slice(0, 50),
          ring: outline || shadow,
          style: outline ? s.outlineStyle + " " + s.outlineWidth + " " + s.outlineColor : shadow ? s.boxShadow.slice(0, 60) : "none",
          inView: r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth,
          inMain: !!el.closest("#main-content"),
          marks: [...document.querySelectorAll("[data-kb-scope]")].filter((m) => m.contains(el)).map((m) => m.getAttribute("data-kb-scope")),
          focusVisible: el.matches(":focus-visible"),
        });
        el.style.transition = transition;
      }, true);
    }
    return true;`);
}

export function takeFocusStops(host) {
  return host.exec("const s = window.__kbStops || []; window.__kbStops = []; return s;");
}

/** The focused element as a short description (tag, name, role). */
export function focused(host) {
  return host.exec(`const a = document.activeElement;
    return a && a !== document.body ? { tag: a.tagName.toLowerCase(), name: (a.getAttribute('aria-label') || a.innerText || '').trim().replace(/\\s+/g, ' ').slice(0, 50), role: a.getAttribute('role'), inMain: !!a.closest('#main-content'), kb: a.getAttribute('data-kb') } : null;`);
}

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
        // Not a Tab stop: a heading or area given the focus to move the reading position.
        if (!(el instanceof HTMLElement || el instanceof SVGElement) || el.getAttribute("tabindex") === "-1") return;
        // A transition would report the indicator's first frame: read the final one.
        const transition = el.style.transition;
        el.style.transition = "none";
        const s = getComputedStyle(el);
        // The outline of the element, or of the layer stretched over it (a row's button).
        const drawn = (st) => st.outlineStyle !== "none" && parseFloat(st.outlineWidth) > 0;
        const outline = drawn(s) || drawn(getComputedStyle(el, "::after"));
        // A ring: a shadow of some colour spread around the box (not the transparent layers of the
        // style sheet's shadow stack, nor a soft drop shadow).
        const shadow = s.boxShadow.split(/,(?![^(]*\\))/).some((part) => {
          if (/transparent|rgba\\([^)]*,\\s*0\\)|\\/\\s*0\\)/.test(part)) return false;
          const lengths = part.replace(/[a-z-]+\\([^)]*\\)/gi, "").trim().split(/\\s+/).filter((x) => x.endsWith("px")).map(parseFloat);
          return lengths.length >= 4 && lengths[3] > 0;
        });
        const r = el.getBoundingClientRect();
        const stop = {
          tag: el.tagName.toLowerCase(),
          name: (el.getAttribute("aria-label") || el.innerText || el.textContent || el.getAttribute("title") || el.id || "").trim().replace(/\\s+/g, " ").slice(0, 50),
          ring: outline || shadow,
          style: outline ? s.outlineStyle + " " + s.outlineWidth + " " + s.outlineColor : shadow ? s.boxShadow.slice(0, 60) : "none",
          inView: r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth,
          inMain: !!el.closest("#main-content"),
          marks: [...document.querySelectorAll("[data-kb-scope]")].filter((m) => m.contains(el)).map((m) => m.getAttribute("data-kb-scope")),
          focusVisible: el.matches(":focus-visible"),
        };
        window.__kbStops.push(stop);
        // Where it lies once the engine has scrolled it into view: looked at every frame for a
        // second at most (a scroll inside a table or a popover can take a few frames).
        const since = performance.now();
        stop.pending = true;
        const look = () => {
          const b = el.getBoundingClientRect();
          stop.inView = b.width > 0 && b.height > 0 && b.bottom > 0 && b.right > 0 && b.top < innerHeight && b.left < innerWidth;
          if (stop.inView || performance.now() - since > 1000) stop.pending = false;
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
        el.style.transition = transition;
      }, true);
    }
    return true;`);
}

/** The stops recorded since the last call, once each has been placed (1.5 s at most). */
export async function takeFocusStops(host) {
  for (let i = 0; i < 30; i++) {
    if (!(await host.exec("return (window.__kbStops || []).some((s) => s.pending);"))) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return host.exec("const s = window.__kbStops || []; window.__kbStops = []; return s;");
}

/** The focused element as a short description (tag, name, role). */
export function focused(host) {
  return host.exec(`const a = document.activeElement;
    return a && a !== document.body ? { tag: a.tagName.toLowerCase(), name: (a.getAttribute('aria-label') || a.innerText || '').trim().replace(/\\s+/g, ' ').slice(0, 50), role: a.getAttribute('role'), inMain: !!a.closest('#main-content'), kb: a.getAttribute('data-kb') } : null;`);
}

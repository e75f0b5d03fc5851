// The keyboard on the signed-in screens of the real desktop host against the simulated school,
// at a wide (1280 px) and a narrow (400 px) window, with real key presses (WebDriver actions),
// on the states of the accessibility walk (lib/a11yWalk.mjs):
// - every screen: the skip link "Aller au contenu principal" is the first Tab stop, shows
//   itself with a focus ring, and Enter moves the focus into the main area; the next Tab stops
//   from there are controls drawn in the window with a visible focus indicator;
// - every dialog: opened with Enter on its control, it takes the focus, Tab and Shift+Tab cycle
//   inside it, and Escape closes it with the focus back on the control that opened it (menus and
//   the account disclosure: Escape and the focus back).
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/a11y_keyboard_e2e.mjs
import { check, HostSession, passwordSignIn, startRun, waitFor } from "./lib/harness.mjs";
import { focusTrigger, shownAt, signedInStates } from "./lib/a11yWalk.mjs";
import { focused, KEY, pressKeys, recordFocusStops, takeFocusStops, times } from "./lib/keys.mjs";
import { setWindowSize } from "./lib/screens.mjs";

const { bin, sim, driver, options, end } = await startRun("a11y-keyboard");
const WIDTHS = [1280, 400];
/** Tab stops followed on each screen after the skip link: the page's first controls. */
const SCREEN_STOPS = 12;
let host = null;
let failure = null;
let shot = 0;

const brief = (stop) => stop && `${stop.tag} "${stop.name}" (${stop.style}${stop.inView ? "" : ", out of view"})`;

/**
 * Without a window manager the keyboard focus follows the X pointer, which rests in the middle
 * of the screen: the window is centred on it, or it would lose the focus (and its focus rings).
 */
async function underPointer() {
  const [screenWidth, screenHeight, width, height] = await host.exec("return [screen.width, screen.height, outerWidth, outerHeight];");
  await host.wd("POST", host.route("/window/rect"), { x: Math.round((screenWidth - width) / 2), y: Math.round((screenHeight - height) / 2) });
  const focusedWindow = await waitFor("the window focused", () => host.exec("return document.hasFocus();"), 10000).catch(() => false);
  check(`the ${width} px window has the keyboard focus`, focusedWindow);
}

/** The skip link first, then the first controls of the screen, each with a visible focus ring. */
async function checkScreen(label) {
  // A newly shown page moves the focus to its heading once drawn: let that happen first, or it
  // would take the focus away from the mark below.
  await waitFor("the page's heading focused", () => host.exec("return !!document.activeElement?.closest('#main-content');"), 2000).catch(() => null);
  // From the top of the page: a mark at the start of the document, focusable but not a Tab stop.
  const placeMark = () =>
    host.exec(`let start = document.querySelector("[data-kb-start]");
      if (!start) {
        start = document.createElement("span");
        start.tabIndex = -1;
        start.setAttribute("data-kb-start", "");
        document.body.prepend(start);
      }
      start.focus();
      return true;`);
  await placeMark();
  for (let i = 0; i < 5; i++) {
    await new Promise((resolve) => setTimeout(resolve, 150));
    if (await host.exec("return document.activeElement?.hasAttribute('data-kb-start') === true;")) break;
    await placeMark();
  }
  await takeFocusStops(host);
  await pressKeys(host, [KEY.tab]);
  await host.exec("document.querySelector('[data-kb-start]')?.remove(); return true;");
  const [skip] = await takeFocusStops(host);
  check(
    `${label}: the first Tab stop is the skip link, in view with a focus ring`,
    skip?.name === "Aller au contenu principal" && skip.inView && skip.ring,
    { stop: skip, hasFocus: await host.exec("return document.hasFocus();") },
  );
  if (skip?.name === "Aller au contenu principal") {
    await pressKeys(host, [KEY.enter]);
    const inMain = await waitFor("the focus in the main area", async () => {
      const f = await focused(host);
      return f?.inMain ? f : null;
    }, 5000).catch(() => null);
    check(`${label}: Enter on the skip link moves the focus into the main area`, inMain !== null, await focused(host));
  }
  await takeFocusStops(host);
  await host.screenshot(`${String(++shot).padStart(2, "0")}-${label.replace(/[^a-z0-9]+/gi, "-")}`);
  await pressKeys(host, times(KEY.tab, SCREEN_STOPS));
  const stops = await takeFocusStops(host);
  check(`${label}: Tab reaches the screen's controls`, stops.some((s) => s.inMain), stops.map(brief));
  const unseen = stops.filter((s) => !s.ring || !s.inView);
  check(`${label}: every Tab stop is drawn in the window with a visible focus indicator`, unseen.length === 0, unseen.map(brief));
}

/** Opened with Enter, the focus inside while it is open, back on its control once Escape closed it. */
async function checkPopup(state, label) {
  if (state.prepare) await state.prepare(host);
  const reachable = await focusTrigger(host, state.trigger).catch(() => false);
  check(`${label}: its control takes the keyboard focus`, reachable && (await host.exec("return document.activeElement.tabIndex >= 0;")), state.trigger);
  if (!reachable) return;
  await takeFocusStops(host);
  await pressKeys(host, [KEY.enter]);
  await state.ready(host);
  const inside = () =>
    host.exec(
      `const s = [...document.querySelectorAll(arguments[0])].find((e) => e.getClientRects().length > 0);
       if (s) s.setAttribute("data-kb-scope", "surface");
       return !!s && s.contains(document.activeElement);`,
      [state.surface],
    );
  if (state.kind !== "disclosure") {
    const moved = await waitFor("the focus inside", inside, 5000).catch(() => false);
    check(`${label}: Enter opens it with the focus inside`, moved, await focused(host));
    const landed = (await takeFocusStops(host)).at(-1);
    check(`${label}: where the focus lands shows a focus indicator`, !!landed?.ring, brief(landed));
  }
  await host.screenshot(`${String(++shot).padStart(2, "0")}-${label.replace(/[^a-z0-9]+/gi, "-")}`);
  if (state.kind === "dialog") {
    const count = await host.exec(
      `const s = document.querySelector('[data-kb-scope=surface]');
       return s ? [...s.querySelectorAll('a[href], button:not([disabled]), input:not([disabled]):not([type=hidden]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])')].filter((e) => e.getClientRects().length > 0).length : 0;`,
    );
    for (const [way, key] of [
      ["Tab", KEY.tab],
      ["Shift+Tab", { shift: KEY.tab }],
    ]) {
      await takeFocusStops(host);
      await pressKeys(host, times(key, count + 1));
      const stops = await takeFocusStops(host);
      const out = stops.filter((s) => !s.marks.includes("surface"));
      check(`${label}: ${way} ${count + 1} times stays inside (${count} controls)`, out.length === 0 && (await inside()), { out: out.map(brief), now: await focused(host) });
      const unseen = stops.filter((s) => s.marks.includes("surface") && (!s.ring || !s.inView));
      check(`${label}: ${way} stops show a focus indicator`, unseen.length === 0, unseen.map(brief));
    }
  }
  await pressKeys(host, [KEY.escape]);
  const closed = await waitFor("closed", async () => !(await host.exec("return !!document.querySelector('[data-kb-scope=surface]');")), 5000).catch(() => false);
  check(`${label}: Escape closes it`, closed);
  const back = state.returnsTo
    ? await host.exec(
        `const [css] = arguments;
         const el = [...document.querySelectorAll(css)].find((e) => e.getClientRects().length > 0);
         return !!el && document.activeElement === el;`,
        [state.returnsTo.css],
      )
    : await host.exec("return document.activeElement?.getAttribute('data-kb') === 'opener';");
  check(`${label}: closing gives the focus back to ${state.returnsTo ? "the control that opened its menu" : "its control"}`, back, await focused(host));
  if (!closed && state.close) await state.close(host);
}

try {
  host = await HostSession.start(driver.wd, bin, options);
  await host.waitText("Client Pronote léger pour les enseignants");
  await passwordSignIn(host, `${sim.origin}/sim;cas=0/pronote/`, "jdupont", "Tilleuls2024");
  await host.waitPath("/apercu", 60000);
  await recordFocusStops(host);
  for (const width of WIDTHS) {
    await setWindowSize(host, width, 860);
    await underPointer();
    for (const state of signedInStates()) {
      if (!shownAt(state, width) || state.ownKeyboard) continue;
      const label = `${state.name} (${width} px)`;
      if (state.trigger) {
        await checkPopup(state, label);
      } else {
        await state.open(host);
        await checkScreen(label);
        if (state.close) await state.close(host);
      }
    }
  }
} catch (e) {
  failure = e;
}
await end(host, failure);

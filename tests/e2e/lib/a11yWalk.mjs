// The pages, dialogs and menus the accessibility check walks. Each state opens from where the
// previous one left the window (one sign-in for the whole walk, in-application navigation) and
// waits for an element that only it has; axe then runs in every display profile.
import { clickWhere, waitFor } from "./harness.mjs";
import { checkAllProfiles } from "./axe.mjs";
import { goTo, isoDay, lastWeekMonday, setWindowSize } from "./screens.mjs";

const has = (host, css) => host.exec("return !!document.querySelector(arguments[0]);", [css]);
const waitCss = (host, what, css, timeoutMs = 30000) => waitFor(what, () => has(host, css), timeoutMs);
const gone = (host, what, css) => waitFor(`${what} closed`, async () => !(await has(host, css)));
const escape = (host) =>
  host.exec(
    "(document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;",
  );

// The first element found by `css` that is shown, enabled and whose text includes `text` (any when empty).
const FIND = `const [css, text] = arguments;
  const el = [...document.querySelectorAll(css)].find((e) => !e.disabled && e.getClientRects().length > 0 && e.innerText.includes(text));`;

/** Clicks the element found by `css` whose text includes `text` (any when empty), as a pointer would. */
export const press = (host, css, text = "") =>
  waitFor(`${css} "${text}"`, () =>
    host.exec(
      `${FIND}
       if (!el) return false;
       const r = el.getBoundingClientRect();
       el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, clientX: r.left + r.width / 2, clientY: r.top + Math.min(10, r.height / 2) }));
       return true;`,
      [css, text],
    ),
  );

/** Gives the focus to the element found as `press` finds it, marked data-kb="opener"; false when there is none. */
export const focusTrigger = (host, { css, text = "" }) =>
  waitFor(`${css} "${text}" focused`, () =>
    host.exec(
      `${FIND}
       if (!el) return false;
       document.querySelectorAll('[data-kb]').forEach((e) => e.removeAttribute('data-kb'));
       el.setAttribute('data-kb', 'opener');
       el.focus();
       return document.activeElement === el;`,
      [css, text],
    ),
  );

const monday = lastWeekMonday();
/** The Monday 08:00 mathematics lesson of 4B a week ago: started, three students. */
const LESSON_PATH =
  "/appel?" +
  new URLSearchParams({ date: isoDay(monday), subject: "MATHEMATIQUES", class: "4B", time: "08:00 - 08:55" }).toString();

/**
 * A dialog, menu or disclosure opened by a control: `trigger` is that control ({ css, text } as
 * `press` finds it), `surface` the opened element, `kind` what the keyboard may expect of it
 * ("dialog": the focus cycles inside and comes back on Escape; "menu", "disclosure": Escape gives
 * the focus back), `returnsTo` where the focus goes back when not to the trigger (the control
 * that opened a menu whose item opened the dialog), `prepare` what brings the trigger into view
 * and `ready` what shows it open.
 */
function popup({ prepare, trigger, ready, ...state }) {
  const open = async (host) => {
    if (prepare) await prepare(host);
    await press(host, trigger.css, trigger.text);
    await ready(host);
  };
  return { kind: "dialog", surface: "[role=dialog]", ...state, prepare, trigger, ready, open };
}

/** The signed-in screens, with their dialogs and menus open one at a time. */
export function signedInStates() {
  // The student whose name opens the gradebook's entity menu (the table's first row).
  const studentName = { css: "main table tbody th button[aria-haspopup=menu]" };
  const studentMenuOpen = async (host) => {
    if (!(await has(host, "[role=menu] [role=menuitem]"))) await press(host, studentName.css);
    await waitCss(host, "the student's menu", "[role=menu] [role=menuitem]");
  };
  const diaryEditorOpen = async (host) => {
    if (!(await has(host, 'input[aria-label="Titre"]'))) await press(host, "main section article", "MATHEMATIQUES");
    await waitCss(host, "the diary editor", 'input[aria-label="Titre"]');
  };
  return [
    {
      name: "apercu",
      open: async (host) => {
        await goTo(host, "/apercu");
        await waitFor("the overview's timeline", () =>
          host.exec(
            "return [...document.querySelectorAll('main section')].some((e) => e.querySelector('h2')?.innerText === 'Emploi du temps' && (e.querySelector('ol') || e.innerText.includes('Aucun cours')));",
          ),
        );
      },
    },
    popup({
      name: "accounts-menu",
      kind: "disclosure",
      trigger: { css: "#kavel-accounts-panel-trigger" },
      surface: "#kavel-accounts-panel",
      ready: (host) => waitCss(host, "the accounts panel", "#kavel-accounts-panel"),
      close: async (host) => {
        await escape(host);
        await host.exec("document.getElementById('kavel-accounts-panel') && document.getElementById('kavel-accounts-panel-trigger')?.click(); return true;");
        await gone(host, "the accounts panel", "#kavel-accounts-panel");
      },
      // The narrow layout has no switcher: its bottom bar has the two menus below.
      wideOnly: true,
    }),
    popup({
      name: "bottom-bar-info-menu",
      trigger: { css: 'nav[aria-label="Navigation principale"] button', text: "Infos" },
      surface: '[role=dialog][aria-label="Menu informations"]',
      ready: (host) => waitCss(host, "the information menu", '[role=dialog][aria-label="Menu informations"] a'),
      close: async (host) => {
        await escape(host);
        await gone(host, "the information menu", '[role=dialog][aria-label="Menu informations"]');
      },
      narrowOnly: true,
    }),
    popup({
      name: "bottom-bar-settings-menu",
      trigger: { css: 'nav[aria-label="Navigation principale"] button', text: "Réglages" },
      surface: '[role=dialog][aria-label="Menu paramètres"]',
      ready: (host) => waitCss(host, "the settings menu", '[role=dialog][aria-label="Menu paramètres"] a'),
      close: async (host) => {
        await escape(host);
        await gone(host, "the settings menu", '[role=dialog][aria-label="Menu paramètres"]');
      },
      narrowOnly: true,
    }),
    {
      name: "timetable",
      open: async (host) => {
        await goTo(host, `/timetable?date=${isoDay(monday)}`);
        await waitCss(host, "the week's lessons", "main [data-lesson]");
      },
    },
    popup({
      name: "timetable-lesson-popover",
      trigger: { css: "main [data-lesson]" },
      ready: (host) => waitCss(host, "the lesson popover", "[role=dialog]"),
      close: async (host) => {
        await escape(host);
        await gone(host, "the lesson popover", "[role=dialog]");
      },
    }),
    {
      name: "diary",
      open: async (host) => {
        await goTo(host, `/cahier-de-textes?date=${isoDay(monday)}`);
        await waitFor("the Monday mathematics card", () =>
          host.exec("return [...document.querySelectorAll('main section article')].some((c) => c.innerText.includes('MATHEMATIQUES'));"),
        );
      },
    },
    {
      name: "diary-editor",
      open: diaryEditorOpen,
      close: async (host) => {
        await host.click("Fermer l'editeur", { byName: true });
        await gone(host, "the diary editor", 'input[aria-label="Titre"]');
      },
    },
    popup({
      name: "diary-unsaved-changes",
      // An edit in the diary, then a link to another page: the question comes first.
      prepare: async (host) => {
        await diaryEditorOpen(host);
        await host.type('input[aria-label="Titre"]', "Fonctions affines");
      },
      trigger: { css: 'a[href="/apercu"]' },
      ready: (host) => host.waitText("Modifications non enregistrées"),
      close: async (host) => {
        if (await has(host, "[role=dialog]")) await host.click("Abandonner les modifications");
        await gone(host, "the unsaved-changes dialog", "[role=dialog]");
        await host.waitPath("/apercu");
      },
    }),
    {
      name: "attendance",
      open: async (host) => {
        await goTo(host, LESSON_PATH);
        await waitFor("the class list", () => host.exec(`return document.querySelectorAll('ul[aria-label="Liste d\\'appel"] li').length === 3;`));
      },
    },
    popup({
      name: "attendance-report-popover",
      trigger: { css: 'button[aria-label="Ajouter un signalement pour BERNARD Lucas"]' },
      ready: (host) => waitCss(host, "the reports popover", "[role=dialog]"),
      close: async (host) => {
        await escape(host);
        await gone(host, "the reports popover", "[role=dialog]");
      },
    }),
    {
      name: "grades",
      open: async (host) => {
        await goTo(host, "/grades");
        await waitCss(host, "the grade table", "main table tbody tr");
      },
    },
    popup({
      name: "grades-statistics",
      trigger: { css: 'main button[title^="Statistiques de"]' },
      ready: (host) =>
        waitFor("the statistics dialog", async () => (await has(host, "[role=dialog]")) && (await host.bodyText()).includes("Écart-type")),
      close: async (host) => {
        await escape(host);
        await gone(host, "the statistics dialog", "[role=dialog]");
      },
    }),
    popup({
      name: "grades-entity-menu",
      kind: "menu",
      trigger: studentName,
      surface: "[role=menu]",
      ready: (host) => waitCss(host, "the student's menu", "[role=menu] [role=menuitem]"),
    }),
    popup({
      name: "grades-student-evolution",
      prepare: studentMenuOpen,
      trigger: { css: "[role=menu] [role=menuitem]", text: "Voir l'évolution" },
      returnsTo: studentName,
      ready: (host) =>
        waitFor("the evolution dialog", async () => (await has(host, "[role=dialog]")) && (await host.bodyText()).includes("Évolution des notes")),
      close: async (host) => {
        await escape(host);
        await gone(host, "the evolution dialog", "[role=dialog]");
      },
    }),
    {
      name: "bulletin",
      open: async (host) => {
        await studentMenuOpen(host);
        await host.click("Voir le bulletin");
        await host.waitPath("/bulletin");
        await host.waitText("Appréciations générales", 30000);
      },
    },
    {
      name: "messages",
      open: async (host) => {
        await goTo(host, "/messages");
        await waitCss(host, "the discussion list", "main button[data-discussion]");
      },
    },
    {
      name: "messages-thread",
      open: async (host) => {
        await clickWhere(host, "button[data-discussion]", "");
        await waitCss(host, "the thread", "[data-thread] [data-message]");
      },
      // A narrow window shows the thread in place of the list: back to the list.
      close: async (host) => {
        await host.exec(
          "const b = document.querySelector('button[aria-label=\"Retour à la liste\"]'); if (b && b.offsetParent) b.click(); return true;",
        );
        await waitFor("the discussion list in view", () =>
          host.exec("const b = document.querySelector('main button[data-discussion]'); return !!b && !!b.offsetParent;"),
        );
      },
    },
    popup({
      name: "messages-compose",
      prepare: async (host) => {
        if (new URL(await host.url()).pathname !== "/messages") await goTo(host, "/messages");
      },
      trigger: { css: "button", text: "Nouveau message" },
      ready: async (host) => {
        await host.waitText("Nouvelle discussion");
        await waitCss(host, "the compose dialog", "[role=dialog]");
      },
      close: async (host) => {
        await escape(host);
        await gone(host, "the compose dialog", "[role=dialog]");
      },
    }),
    {
      name: "accessibility",
      open: async (host) => {
        await goTo(host, "/accessibility");
        await waitCss(host, "the profile choice", '[role=radiogroup] [role=radio]');
      },
    },
    {
      name: "settings",
      open: async (host) => {
        await goTo(host, "/settings");
        await waitFor("the settings page", async () => new URL(await host.url()).pathname === "/settings" && (await has(host, "main h1, main h2")));
      },
    },
    {
      name: "blind",
      // Self-voicing with keys of its own (tested by its own journey): no skip link nor Tab walk.
      ownKeyboard: true,
      open: async (host) => {
        await goTo(host, "/blind");
        await waitFor("the non-sighted page", async () => new URL(await host.url()).pathname === "/blind" && (await has(host, "main, [role=application], h1")));
      },
    },
  ];
}

/** Whether `state` is shown at a window `width` wide (the bottom bar replaces the side navigation under 768 px). */
export const shownAt = (state, width) => !(state.wideOnly && width < 768) && !(state.narrowOnly && width >= 768);

/**
 * Walks `states` at one window width: each state opened, checked in every display profile (with
 * a screenshot per profile), then closed.
 */
export async function walkStates(host, states, { width, height = 860, prefix }) {
  await setWindowSize(host, width, height);
  let n = 0;
  for (const state of states) {
    if (!shownAt(state, width)) continue;
    n++;
    await state.open(host);
    await checkAllProfiles(host, state.name, { width, shot: `${prefix}-${String(n).padStart(2, "0")}-${state.name}`, shotProfile: n });
    // Measured open in every profile: a surface that closed by itself meanwhile was not.
    if (state.surface && !(await has(host, state.surface))) throw new Error(`${state.name}: ${state.surface} closed while it was being checked`);
    if (state.close) await state.close(host);
  }
}

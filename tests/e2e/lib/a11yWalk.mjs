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

/** Clicks the element found by `css` whose text includes `text` (any when empty), as a pointer would. */
const press = (host, css, text = "") =>
  waitFor(`${css} "${text}"`, () =>
    host.exec(
      `const [css, text] = arguments;
       const el = [...document.querySelectorAll(css)].find((e) => !e.disabled && e.innerText.includes(text));
       if (!el) return false;
       const r = el.getBoundingClientRect();
       el.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: r.left + r.width / 2, clientY: r.top + Math.min(10, r.height / 2) }));
       return true;`,
      [css, text],
    ),
  );

const monday = lastWeekMonday();
/** The Monday 08:00 mathematics lesson of 4B a week ago: started, three students. */
const LESSON_PATH =
  "/appel?" +
  new URLSearchParams({ date: isoDay(monday), subject: "MATHEMATIQUES", class: "4B", time: "08:00 - 08:55" }).toString();

/** The signed-in screens, with their dialogs and menus open one at a time. */
export function signedInStates() {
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
    {
      name: "accounts-menu",
      open: async (host) => {
        await host.exec("document.getElementById('kavel-accounts-panel-trigger')?.click(); return true;");
        await waitCss(host, "the accounts panel", "#kavel-accounts-panel");
      },
      close: async (host) => {
        await escape(host);
        await host.exec("document.getElementById('kavel-accounts-panel') && document.getElementById('kavel-accounts-panel-trigger')?.click(); return true;");
        await gone(host, "the accounts panel", "#kavel-accounts-panel");
      },
      // The narrow layout has its switcher in the bottom bar's menu.
      wideOnly: true,
    },
    {
      name: "timetable",
      open: async (host) => {
        await goTo(host, `/timetable?date=${isoDay(monday)}`);
        await waitCss(host, "the week's lessons", "main [data-lesson]");
      },
    },
    {
      name: "timetable-lesson-popover",
      open: async (host) => {
        await press(host, "main [data-lesson]");
        await waitCss(host, "the lesson popover", "[role=dialog]");
      },
      close: async (host) => {
        await escape(host);
        await gone(host, "the lesson popover", "[role=dialog]");
      },
    },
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
      open: async (host) => {
        await press(host, "main section article", "MATHEMATIQUES");
        await waitCss(host, "the diary editor", 'input[aria-label="Titre"]');
      },
      close: async (host) => {
        await host.click("Fermer l'editeur", { byName: true });
        await gone(host, "the diary editor", 'input[aria-label="Titre"]');
      },
    },
    {
      name: "attendance",
      open: async (host) => {
        await goTo(host, LESSON_PATH);
        await waitFor("the class list", () => host.exec(`return document.querySelectorAll('ul[aria-label="Liste d\\'appel"] li').length === 3;`));
      },
    },
    {
      name: "attendance-report-popover",
      open: async (host) => {
        await host.click("Ajouter un signalement pour BERNARD Lucas", { byName: true });
        await waitCss(host, "the reports popover", "[role=dialog]");
      },
      close: async (host) => {
        await escape(host);
        await gone(host, "the reports popover", "[role=dialog]");
      },
    },
    {
      name: "grades",
      open: async (host) => {
        await goTo(host, "/grades");
        await waitCss(host, "the grade table", "main table tbody tr");
      },
    },
    {
      name: "grades-statistics",
      open: async (host) => {
        await press(host, 'main button[title^="Statistiques de"]');
        await waitFor("the statistics dialog", async () => (await has(host, "[role=dialog]")) && (await host.bodyText()).includes("Écart-type"));
      },
      close: async (host) => {
        await escape(host);
        await gone(host, "the statistics dialog", "[role=dialog]");
      },
    },
    {
      name: "grades-entity-menu",
      open: async (host) => {
        await press(host, "main table tbody th button");
        await waitCss(host, "the student's menu", "[role=menu] [role=menuitem]");
      },
    },
    {
      name: "bulletin",
      open: async (host) => {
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
    {
      name: "messages-compose",
      open: async (host) => {
        await goTo(host, "/messages");
        await host.click("Nouveau message");
        await host.waitText("Nouvelle discussion");
        await waitCss(host, "the compose dialog", "[role=dialog]");
      },
      close: async (host) => {
        await escape(host);
        await gone(host, "the compose dialog", "[role=dialog]");
      },
    },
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
      open: async (host) => {
        await goTo(host, "/blind");
        await waitFor("the non-sighted page", async () => new URL(await host.url()).pathname === "/blind" && (await has(host, "main, [role=application], h1")));
      },
    },
  ];
}

/**
 * Walks `states` at one window width: each state opened, checked in every display profile (with
 * a screenshot per profile), then closed.
 */
export async function walkStates(host, states, { width, height = 860, prefix }) {
  await setWindowSize(host, width, height);
  let n = 0;
  for (const state of states) {
    if (state.wideOnly && width < 768) continue;
    n++;
    await state.open(host);
    await checkAllProfiles(host, state.name, { width, shot: `${prefix}-${String(n).padStart(2, "0")}-${state.name}`, shotProfile: n });
    if (state.close) await state.close(host);
  }
}

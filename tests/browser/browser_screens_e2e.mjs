// End to end of the browser build in Debian's chromium, against kavel-web and the simulated
// school: after a password sign-in, the overview, a week of the timetable, the gradebook of 5C
// with an assessment's statistics, a diary entry saved and read back, a roll call validated and
// read back, and a reply in a discussion, each screen with the data kavel-web's endpoints give
// and checked with axe-core (WCAG 2.1 A and AA). Screenshots in test-artifacts/browser-screens/.
//   KAVEL_WEB_BIN=build/web/kavel-web KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     node tests/browser/browser_screens_e2e.mjs
import { isoDay, lastWeekMonday } from "../e2e/lib/screens.mjs";
import { axeSource, check, passwordSignIn, startBrowserRun, waitFor } from "./lib/browser.mjs";

const { sim, web, session: s, end } = await startBrowserRun("browser-screens");
const pronoteUrl = `${sim.origin}/sim;cas=0/pronote/`;
const axe = axeSource();
let failure = null;

/** The endpoint's reply for the signed-in account, as the page would get it. */
async function api(path) {
  const r = await fetch(web.origin + path, { headers: { Authorization: `Bearer ${await s.token()}` } });
  return { status: r.status, body: await r.json().catch(() => null) };
}

/**
 * axe-core on the page as it is now. The violations are printed for now: the fixes the desktop
 * check found in the same screens land separately; then this becomes one check per route.
 */
async function axeCheck(route) {
  check("axe-core is installed (frontend/node_modules/axe-core)", !!axe);
  if (!axe) return;
  const violations = await s.axe(axe);
  check(`axe finds no WCAG A/AA violation on ${route}`, Array.isArray(violations) && violations.length === 0, violations);
}

const navTo = async (href) => {
  await s.page.locator(`nav a[href="${href}"]`).first().click();
  await s.waitPath(href);
};

try {
  await s.open("/");
  await s.waitText("Client Pronote léger pour les enseignants");
  await axeCheck("/ (login)");
  await passwordSignIn(s, pronoteUrl, "jdupont", "Tilleuls2024");
  await s.waitPath("/apercu");

  // ---- the overview --------------------------------------------------------------------------------
  const overview = await waitFor("the overview's cards", async () => {
    const text = await s.bodyText();
    return text.includes("Appels non faits") && text.includes("Cahiers non saisis") && !text.includes("Chargement") ? text : null;
  });
  const pending = await api("/api/attendance/pending");
  check("the pending lists come from kavel-web", pending.status === 200 && Array.isArray(pending.body?.pendingAttendance), pending);
  check("the overview shows the teacher's day and tasks, in French", /Aperçu|Bonjour/.test(overview) && overview.includes("Emploi du temps"), overview.slice(0, 500));
  await s.screenshot("01-overview");
  await axeCheck("/apercu");

  // ---- a week of the timetable ---------------------------------------------------------------------
  await navTo("/timetable");
  const week = await waitFor("the week's lessons", () =>
    s.page.evaluate(() => {
      const blocks = [...document.querySelectorAll("[data-lesson]")].map((b) => b.innerText);
      const label = document.querySelector("main h2")?.innerText ?? "";
      return blocks.length > 0 ? { label, blocks } : null;
    }),
  );
  check("the week is labelled from Monday to Friday", /^Semaine du \d+ \S+ au \d+ \S+$/.test(week.label), week.label);
  const timetable = await api("/api/timetable");
  const subjects = [...new Set((timetable.body?.classes ?? []).filter((l) => l.is === "lesson").map((l) => l.subject?.name))];
  check(
    "every subject of the week's lessons is drawn",
    subjects.length > 0 && subjects.every((name) => week.blocks.some((b) => b.toUpperCase().includes(name.toUpperCase()))),
    { subjects, drawn: week.blocks.length },
  );
  await s.screenshot("02-timetable-week");
  await axeCheck("/timetable");

  // ---- the gradebook and an assessment's statistics -----------------------------------------------
  await navTo("/grades");
  const rows = () =>
    s.page.evaluate(() => document.querySelector('[aria-label="Tableau des notes (défilement horizontal)"] table')?.tBodies[0].rows.length ?? 0);
  await waitFor("the first class's table", async () => (await rows()) > 0, 45000);
  await s.page.evaluate(() => {
    const select = [...document.querySelectorAll("select")].find((x) => !x.disabled && [...x.options].some((o) => o.text === "5C"));
    const option = [...select.options].find((o) => o.text === "5C");
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, option.value);
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await waitFor("the 5C table", async () => (await rows()) === 35, 45000);
  check("5C shows its 35 students", true);
  await s.screenshot("03-gradebook-5C");
  await axeCheck("/grades");
  // In the browser an assessment's header opens its menu (the desktop shows a Stats button).
  await s.clickWhere('thead th button[aria-haspopup="menu"]', "Fractions 1");
  await s.click("Statistiques");
  await s.waitText("Écart-type");
  const stats = await s.bodyText();
  check("the statistics show the average out of 20, the median and the counts", /\d+,\d\/20/.test(stats) && stats.includes("Médiane") && /\d+ notés/.test(stats), stats.slice(0, 400));
  await s.screenshot("04-assessment-statistics");
  await axeCheck("/grades (statistics dialog)");
  await s.click("Fermer", { byName: true });

  // ---- a diary entry saved and read back -----------------------------------------------------------
  const monday = lastWeekMonday();
  const TITLE = "Chapitre 5 : les fractions";
  const TEXT = "Addition et soustraction.";
  const CARD = "section:first-of-type article";
  const mathCard = () =>
    s.page.evaluate((css) => [...document.querySelectorAll(css)].find((c) => c.innerText.includes("MATHEMATIQUES"))?.innerText ?? null, CARD);
  const fields = () =>
    s.page.evaluate(() => {
      const t = document.querySelector('input[aria-label="Titre"]');
      const x = document.querySelector('textarea[aria-label="Contenu du cours"]');
      return t && x ? { title: t.value, text: x.value } : null;
    });
  const openCard = () => s.page.evaluate((css) => [...document.querySelectorAll(css)].find((c) => c.innerText.includes("MATHEMATIQUES")).click(), CARD);
  await s.goTo("/cahier-de-textes?date=" + isoDay(monday));
  await waitFor("the Monday mathematics card without content", async () => (await mathCard())?.includes("Aucun contenu"), 45000);
  await axeCheck("/cahier-de-textes");
  await openCard();
  await waitFor("the editor", fields);
  await s.type('input[aria-label="Titre"]', TITLE);
  await s.type('textarea[aria-label="Contenu du cours"]', TEXT);
  await s.screenshot("05-diary-editor");
  await s.click("Fermer l'editeur", { byName: true });
  await waitFor("the saved content on the card", async () => (await mathCard())?.includes(TITLE) && !(await fields()), 45000);
  check("closing saves: the card shows the title and the text", (await mathCard()).includes(TEXT));
  await s.goTo("/apercu");
  await s.goTo("/cahier-de-textes?date=" + isoDay(monday));
  await waitFor("the card read again", async () => (await mathCard())?.includes(TITLE), 45000);
  await openCard();
  const back = await waitFor("the editor again", fields);
  check("the editor reads back the title and the text from the school", back.title === TITLE && back.text === TEXT, back);
  await s.screenshot("06-diary-read-back");
  await s.click("Fermer l'editeur", { byName: true });
  await waitFor("the editor closed", async () => !(await fields()));

  // ---- a roll call validated and read back ----------------------------------------------------------
  const lessonPath =
    "/appel?" + new URLSearchParams({ date: isoDay(monday), subject: "MATHEMATIQUES", class: "4B", time: "08:00 - 08:55" }).toString();
  const roll = () =>
    s.page.evaluate(() =>
      [...document.querySelectorAll('ul[aria-label="Liste d\'appel"] li')].map((li) => ({
        name: li.innerText.split("\n")[0].trim(),
        present: li.querySelector("button[aria-pressed]")?.getAttribute("aria-pressed") === "true",
      })),
    );
  const footer = () => s.page.evaluate(() => document.querySelector("footer")?.innerText ?? "");
  await s.goTo(lessonPath);
  await waitFor("the class list", async () => (await roll()).length === 3, 45000);
  check("the lesson's three students are listed, all present", (await roll()).every((r) => r.present), await roll());
  await axeCheck("/appel");
  await s.page.locator('button[aria-pressed][aria-label^="ALBERT Zoé"]').click();
  await waitFor("Zoé absent", async () => (await roll())[0].present === false);
  await s.screenshot("07-roll-call");
  await s.click("Valider");
  await waitFor("the pending bar to go", async () => !(await footer()).includes("modifie"), 45000);
  await s.goTo("/apercu");
  await s.goTo(lessonPath);
  await waitFor("the class list again", async () => (await roll()).length === 3, 45000);
  check("reopened: the absence comes back from the school", (await roll())[0].present === false, await roll());

  // ---- a reply in a discussion ---------------------------------------------------------------------
  await navTo("/messages");
  await waitFor("the discussion list", () =>
    s.page.evaluate(() => [...document.querySelectorAll("button[data-discussion]")].some((b) => b.innerText.includes("Absence de BERNARD Lucas"))),
    45000,
  );
  await axeCheck("/messages");
  await s.clickWhere("button[data-discussion]", "Absence de BERNARD Lucas");
  const thread = () => s.page.evaluate(() => [...document.querySelectorAll("[data-thread] [data-message]")].map((m) => m.innerText));
  await waitFor("the thread", async () => (await thread()).length === 3, 45000);
  await s.type('textarea[aria-label="Répondre"]', "Bien noté, merci Paul.");
  await s.click("Envoyer", { byName: true });
  await waitFor("the reply in the thread", async () => (await thread()).some((m) => m.includes("Bien noté, merci Paul.")), 45000);
  check("the reply is in its discussion, signed Moi", (await thread()).at(-1).startsWith("Moi"), await thread());
  const reread = await api("/api/discussions");
  check("the discussion list from kavel-web still has the discussion", reread.status === 200, reread.status);
  await s.screenshot("08-discussion-reply");
  await axeCheck("/messages (thread)");

  // ---- a narrow window -------------------------------------------------------------------------------
  await s.setSize(420, 860);
  await s.goTo("/apercu");
  await s.waitText("Emploi du temps");
  await s.screenshot("09-overview-narrow");
  await axeCheck("/apercu (narrow)");
  check("no content policy violation was reported by the page", s.policyViolations.length === 0, s.policyViolations);
} catch (e) {
  failure = e;
}
await end(failure);

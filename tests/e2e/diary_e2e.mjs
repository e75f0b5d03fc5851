// End to end on the real desktop host against the simulated school: a lesson's content and a
// homework written in the class diary, saved, and read back after leaving the screen; a save
// the school refuses keeps the edits with the French error and succeeds on retry; leaving with
// unsaved edits asks first and can save; a change of week (buttons or week picker) with unsaved
// edits asks first; an attachment saved through the desktop's save dialog;
// adding files explained as unavailable on the desktop; wide and narrow layouts. Screenshots in
// test-artifacts/diary/.
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/diary_e2e.mjs
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { check, clickWhere, HostSession, passwordSignIn, startRun, waitFor } from "./lib/harness.mjs";
import { goTo, isoDay, lastWeekMonday, setWindowSize } from "./lib/screens.mjs";

// Saved files go to a private folder (KAVEL_SAVE_DIR, honoured under --automation only), the
// way the teacher's choice in the save dialog would.
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "kavel-diary-saved-"));
process.env.KAVEL_SAVE_DIR = downloads;
const { bin, t, sim, driver, options, end } = await startRun("diary");
const url = `${sim.origin}/sim;cas=0/pronote/`;
let host = null;
let failure = null;

const monday = lastWeekMonday();
const earlier = new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() - 7);
const weekPath = (d) => "/cahier-de-textes?date=" + isoDay(d);
const TITLE = "Chapitre 5 : les fractions";
const TEXT = "Addition et soustraction.";
const HOMEWORK = "Exercices 5 et 6 page 42";

// The Monday mathematics lesson of 4B (the one with a diary), as a card.
const CARD = "section:first-of-type article";
const mathCard = () =>
  host.exec(`const a = [...document.querySelectorAll(${JSON.stringify(CARD)})].find((c) => c.innerText.includes('MATHEMATIQUES'));
    return a ? { id: a.dataset.resourceId, text: a.innerText } : null;`);
const clickCard = () => host.exec(`[...document.querySelectorAll(${JSON.stringify(CARD)})].find((c) => c.innerText.includes('MATHEMATIQUES')).click(); return true;`);
const fieldValues = () =>
  host.exec(`const t = document.querySelector('input[aria-label="Titre"]'), x = document.querySelector('textarea[aria-label="Contenu du cours"]');
    return t && x ? { title: t.value, text: x.value } : null;`);
const lessonOf = async (day) => {
  const r = await host.invoke("fetch_resources", { from: isoDay(day), to: isoDay(day) });
  const lesson = r.value.find((x) => x.subject?.name === "MATHEMATIQUES" && x.hasResource);
  return { courseId: lesson.courseId, weekNumber: lesson.weekNumber };
};

// The unsaved-changes question once its entry animation has ended (for the screenshots).
const questionDrawn = () =>
  host.exec("const d = document.querySelector('.kavel-dialog'); return !!d && getComputedStyle(d).opacity === '1';");

try {
  host = await HostSession.start(driver.wd, bin, options);
  await host.waitText("Client Pronote léger pour les enseignants");
  await host.captureConsole();
  await passwordSignIn(host, url, "jdupont", "Tilleuls2024");
  await host.waitPath("/apercu");
  await setWindowSize(host, 1280, 860);

  // ---- write a lesson's content and a homework ---------------------------------------------------
  await goTo(host, weekPath(monday));
  await waitFor("the Monday mathematics card without content yet", async () => (await mathCard())?.text.includes("Aucun contenu"));
  check("the week's cards show the lesson without content yet", true);
  await clickCard();
  await waitFor("the editor", fieldValues);
  const upload = await host.exec(
    "const b = [...document.querySelectorAll('button')].find((x) => x.innerText.trim() === 'Joindre un fichier'); return b ? { disabled: b.disabled, note: document.getElementById('diary-upload-note')?.innerText } : null;");
  check("adding a file is disabled on the desktop with a French explanation", upload?.disabled === true && /pas disponible/.test(upload.note ?? ""), upload);
  await host.type('input[aria-label="Titre"]', TITLE);
  await host.type('textarea[aria-label="Contenu du cours"]', TEXT);
  await host.click("Ajouter un travail a faire");
  await host.waitText("Ajouter un travail");
  const preset = await host.exec("return document.querySelector('[role=dialog] input[type=date]').value;");
  check("the homework dialog proposes the school's due date", /^\d{4}-\d{2}-\d{2}$/.test(preset), preset);
  await host.type("[role=dialog] textarea", HOMEWORK);
  await clickWhere(host, "[role=dialog] button", "Ajouter");
  await host.waitText("(nouveau)");
  await host.screenshot("01-editor-wide");
  await host.click("Fermer l'editeur", { byName: true });
  await waitFor("the saved content on the card", async () => (await mathCard())?.text.includes(TITLE) && !(await fieldValues()));
  check("closing saves: the card shows the title and the text", (await mathCard()).text.includes(TEXT));
  await host.exec(`[...document.querySelectorAll(${JSON.stringify(CARD)} + ' button')].find((b) => b.innerText.includes('Travail a faire')).click(); return true;`);
  await waitFor("the homework on the card", async () => (await mathCard()).text.includes(HOMEWORK));
  check("the homework is on the card", true);
  await host.screenshot("02-card-saved");

  // ---- read back after leaving the screen ---------------------------------------------------------
  await goTo(host, "/apercu");
  await goTo(host, weekPath(monday));
  await waitFor("the card read again", async () => (await mathCard())?.text.includes(TITLE));
  await clickCard();
  await waitFor("the editor again", fieldValues);
  const back = await fieldValues();
  check("the editor reads back the title and the text", back.title === TITLE && back.text === TEXT, back);
  check("the editor lists the saved homework", (await host.bodyText()).includes(HOMEWORK));

  // ---- a refused save keeps every edit, says why, and succeeds on retry ---------------------------
  await fetch(`${sim.origin}/__sim/fail-next?function=SaisieCahierDeTextes`, { method: "POST" });
  await host.type('textarea[aria-label="Contenu du cours"]', TEXT + " Corrigé en classe.");
  await host.click("Enregistrer");
  await host.waitText("vos modifications sont conservées");
  const kept = await fieldValues();
  check("the refused save shows the school's reason and keeps the text",
    (await host.bodyText()).includes("Le serveur Pronote a signalé une erreur") && kept?.text === TEXT + " Corrigé en classe.", kept);
  await host.screenshot("03-refused-save");
  await host.click("Réessayer l'enregistrement");
  await waitFor("the retried save", async () => !(await host.bodyText()).includes("vos modifications sont conservées"));
  const { courseId, weekNumber } = await lessonOf(monday);
  let sheet = (await host.invoke("cahier_load", { courseId, weekNumber })).value;
  check("the retry reached the school", sheet.entries.length === 1 && sheet.entries[0].contents[0].description.includes("Corrigé en classe."), sheet.entries);

  // ---- leaving with unsaved edits asks, and can save -------------------------------------------------
  await host.type('input[aria-label="Titre"]', TITLE + " (suite)");
  await host.exec("document.querySelector('a[href=\"/appel\"]').click(); return true;");
  await host.waitText("Modifications non enregistrées");
  await host.screenshot("04-leave-guard");
  await clickWhere(host, "[role=dialog] button", "Enregistrer");
  await host.waitPath("/appel");
  sheet = (await host.invoke("cahier_load", { courseId, weekNumber })).value;
  check("choosing Enregistrer saves before leaving", sheet.entries[0].contents[0].description.includes("(suite)"), sheet.entries[0].contents);
  check("one diary entry only after several saves", sheet.entries.length === 1 && sheet.entries[0].contents.length === 1);

  // ---- an attachment, saved through the desktop's save dialog ----------------------------------
  const seeded = await lessonOf(earlier);
  await host.invoke("cahier_save", {
    request: {
      courseId: seeded.courseId,
      weekNumber: seeded.weekNumber,
      entries: [{ id: -1, operation: 1, published: true, noteNextSession: "", privateComment: "", homework: [],
        contents: [{ id: -2, operation: 1, category: { id: "0", kind: 1 }, educationalPath: -1, themes: [],
          description: "<div>Figures</div>", attachments: [{ id: "11#F1", kind: 1, name: "Fiche exercices.pdf", operation: 1 }] }] }],
    },
  });
  await goTo(host, weekPath(earlier));
  await waitFor("the earlier week's card with its file", async () => (await mathCard())?.text.includes("Fiche exercices.pdf"));
  await clickCard();
  await host.click("Fiche exercices.pdf");
  const saved = path.join(downloads, "Fiche exercices.pdf");
  await waitFor("the saved file", () => fs.existsSync(saved) && fs.statSync(saved).size > 0, 20000).catch(() => false);
  await host.screenshot("05-attachment-saved");
  check("opening the attachment saves the school's file where the teacher chose",
    fs.existsSync(saved) && fs.readFileSync(saved).subarray(0, 4).toString() === "%PDF", { saved });

  // ---- narrow window -------------------------------------------------------------------------------
  await setWindowSize(host, 420, 860);
  await host.screenshot("06-editor-narrow");
  check("the editor fits a narrow window", await host.exec(
    "const a = document.querySelector('input[aria-label=\"Titre\"]'); return !!a && a.getBoundingClientRect().right <= window.innerWidth;"));
  await setWindowSize(host, 1280, 860);

  // ---- a change of week with unsaved edits asks first ---------------------------------------------
  const DRAFT = "Brouillon pas encore enregistré";
  const weekHeading = () => host.exec("const h = document.querySelector('[data-diary-week-header] h2'); return h ? h.innerText : null;");
  const earlierLabel = await weekHeading();
  await host.type('input[aria-label="Titre"]', DRAFT);
  await host.click("Semaine suivante", { byName: true });
  await host.waitText("Modifications non enregistrées");
  await waitFor("the question drawn", questionDrawn);
  await host.screenshot("07-week-change-asks");
  check("the next week waits for the answer", (await weekHeading()) === earlierLabel, await weekHeading());
  await clickWhere(host, "[role=dialog] button", "Continuer la saisie");
  await waitFor("the question closed", async () => !(await host.bodyText()).includes("Modifications non enregistrées"));
  check("keeping on editing keeps the week and the typed title",
    (await weekHeading()) === earlierLabel && (await fieldValues())?.title === DRAFT, { week: await weekHeading(), fields: await fieldValues() });

  // The week picker asks the same way; dropping the edits then shows the picked week.
  await host.click("Choisir une semaine", { byName: true });
  const dayLabel = monday.toLocaleDateString("fr-FR", { weekday: "long", day: "numeric", month: "long", year: "numeric" });
  await waitFor("the picked week's Monday in the picker", () =>
    host.exec(
      `const day = document.querySelector('[role=dialog] button[aria-label="' + arguments[0] + '"]');
       if (day) { day.click(); return true; }
       document.querySelector('[role=dialog] button[aria-label="Mois suivant"]')?.click();
       return false;`,
      [dayLabel],
    ),
  );
  await host.waitText("Modifications non enregistrées");
  await waitFor("the question drawn", questionDrawn);
  await host.screenshot("08-week-picker-asks");
  await clickWhere(host, "[role=dialog] button", "Abandonner les modifications");
  await waitFor("the picked week", async () => (await weekHeading()) !== earlierLabel && (await mathCard())?.text.includes(TITLE));
  check("dropping the edits shows the picked week with its saved lesson", !(await fieldValues()));
  await host.screenshot("09-picked-week");
  const untouched = (await host.invoke("cahier_load", { courseId: seeded.courseId, weekNumber: seeded.weekNumber })).value;
  check("the dropped title never reached the school", !JSON.stringify(untouched.entries).includes("Brouillon"), untouched.entries);
} catch (e) {
  failure = e;
}
fs.rmSync(downloads, { recursive: true, force: true });
await end(host, failure);

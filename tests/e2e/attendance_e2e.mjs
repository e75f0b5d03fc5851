// End to end on the real desktop host against the simulated school: the roll call of a lesson
// taken from the keyboard (one absent, one late with minutes), "Valider", then read back after
// leaving the screen; "Appel fait" kept; a save the school refuses keeps the change on screen
// with the French error and succeeds on retry; leaving, another day or another lesson with a
// change not sent asks first; the narrow layout. Screenshots in test-artifacts/attendance/.
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/attendance_e2e.mjs
import { check, HostSession, passwordSignIn, startRun, waitFor } from "./lib/harness.mjs";
import { goTo, isoDay, lastWeekMonday, setWindowSize } from "./lib/screens.mjs";

const { bin, sim, driver, options, end } = await startRun("attendance");
const url = `${sim.origin}/sim;cas=0/pronote/`;
let host = null;
let failure = null;

// The Monday 08:00 mathematics lesson of 4B a week ago (it ends at 08:55): started, three
// students.
const monday = lastWeekMonday();
const lessonPath =
  "/appel?" +
  new URLSearchParams({ date: isoDay(monday), subject: "MATHEMATIQUES", class: "4B", time: "08:00 - 08:55" }).toString();

const rows = () =>
  host.exec(`return [...document.querySelectorAll('ul[aria-label="Liste d\\'appel"] li')].map((li) => {
    const b = li.querySelector('button[aria-pressed]');
    return { name: li.innerText.split('\\n')[0].trim(), present: b && b.getAttribute('aria-pressed') === 'true',
             modified: !!li.querySelector('[title="Modifie"]'), reports: li.querySelector('button.bg-purple-600')?.innerText ?? '' };
  });`);
const footer = () => host.exec("const f = document.querySelector('footer'); return f ? f.innerText : '';");
const waitList = () => waitFor("the class list", async () => (await rows()).length === 3 && (await rows()).every((r) => r.name));
const presenceOf = async (name) => {
  const found = await host.wd("POST", host.route("/elements"), { using: "css selector", value: "button[aria-pressed]" });
  for (const el of found) {
    const id = Object.values(el)[0];
    const label = await host.wd("GET", host.route(`/element/${id}/attribute/aria-label`));
    if (label && label.startsWith(name)) return id;
  }
  throw new Error(`no presence button for ${name}`);
};
const keys = (element, text) => host.wd("POST", host.route(`/element/${element}/value`), { text });
const focusedLabel = () => host.exec("return document.activeElement?.getAttribute('aria-label') ?? '';");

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

  // ---- the lesson named by the address, its list ------------------------------------------------
  await goTo(host, lessonPath);
  await waitList();
  const first = await rows();
  check("the address opens the 08:00 mathematics lesson of 4B with its three students, all present",
    first.map((r) => r.name).join(",") === "ALBERT Zoé,BERNARD Lucas,NOUVEAU Léo" && first.every((r) => r.present), first);
  check("the tab of the lesson is selected", await host.exec(
    "return [...document.querySelectorAll('[role=tab]')].some((t) => t.getAttribute('aria-selected') === 'true' && t.innerText.includes('08:00 - 08:55'));"));
  check("the previous absence reason is shown", (await host.bodyText()).includes("Precedent : Rendez-vous médical"));

  // ---- roll call from the keyboard: space marks Zoé absent, the down arrow moves to Lucas --------
  const zoe = await presenceOf("ALBERT Zoé");
  await keys(zoe, " ");
  await waitFor("Zoé absent", async () => (await rows())[0].present === false);
  await keys(zoe, "\uE015"); // ArrowDown
  check("the down arrow moves to the next student's switch", (await focusedLabel()).startsWith("BERNARD Lucas"), await focusedLabel());
  let foot = await footer();
  check("the absent count and the pending bar are in view before Valider", foot.includes("1 absent") && foot.includes("1 eleve modifie"), foot);

  // Lucas late by 10 minutes, through the reports popover.
  await host.click("Ajouter un signalement pour BERNARD Lucas", { byName: true });
  await host.click("Retard", { byName: true });
  await host.type('input[aria-label="Minutes de retard"]', "10");
  await host.screenshot("01-roll-call-wide");
  await host.exec("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })); return true;");
  foot = await footer();
  check("two students are modified", foot.includes("2 eleves modifies"), foot);

  // ---- leaving with changes not sent asks first ---------------------------------------------------
  await host.exec("document.querySelector('a[href=\"/cahier-de-textes\"]').click(); return true;");
  await host.waitText("Modifications non enregistrées");
  await host.screenshot("02-leave-guard");
  await host.click("Continuer la saisie");
  check("staying keeps the screen and the changes",
    new URL(await host.url()).pathname === "/appel" && (await footer()).includes("2 eleves modifies"));

  // ---- Valider, then read back after leaving the screen ---------------------------------------
  await host.click("Valider");
  await waitFor("the pending bar to go", async () => !(await footer()).includes("modifie"));
  const saved = await rows();
  check("after Valider Zoé is absent and Lucas has one report", saved[0].present === false && saved[1].reports === "1", saved);
  await goTo(host, "/apercu");
  await host.waitPath("/apercu");
  await goTo(host, lessonPath);
  await waitList();
  const reread = await rows();
  check("reopened: the absence and the lateness come back from the school", reread[0].present === false && reread[1].reports === "1", reread);
  await host.click("Signalements de BERNARD Lucas : 1", { byName: true });
  await waitFor("the lateness switch on", () =>
    host.exec("return document.querySelector('[role=switch][aria-label=\"Retard\"]')?.getAttribute('aria-checked') === 'true';"));
  check("the lateness is set in the reports", true);
  await host.exec("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })); return true;");

  // ---- "Appel fait" kept ----------------------------------------------------------------------------
  const appel = () => host.exec("return document.querySelector('[role=switch][aria-label=\"Appel fait\"]')?.getAttribute('aria-checked');");
  check("after Valider the roll call is declared done", (await appel()) === "true");
  await host.exec("document.querySelector('[role=switch][aria-label=\"Appel fait\"]').click(); return true;");
  await waitFor("Appel fait off", async () => (await appel()) === "false");
  await goTo(host, "/apercu");
  await goTo(host, lessonPath);
  await waitList();
  check("'Appel fait' turned off stays off when the lesson is opened again", (await appel()) === "false", await appel());
  await host.exec("document.querySelector('[role=switch][aria-label=\"Appel fait\"]').click(); return true;");
  await waitFor("Appel fait on", async () => (await appel()) === "true");

  // ---- a save the school refuses keeps the change, says why, and succeeds on retry ----------
  await fetch(`${sim.origin}/__sim/fail-next?function=SaisieAbsences`, { method: "POST" });
  const leo = await presenceOf("NOUVEAU Léo");
  await keys(leo, " ");
  await host.click("Valider");
  await host.waitText("Échec de l'enregistrement");
  foot = await footer();
  check("the refused save keeps the change with the school's reason and a retry",
    foot.includes("1 eleve modifie") && foot.includes("Échec de l'enregistrement : Le serveur Pronote a signalé une erreur") &&
      (await rows())[2].present === false, foot);
  check("a refused save does not look like success", (await appel()) === "true" && !(await host.bodyText()).includes("enregistré"));
  await host.screenshot("03-refused-save");
  await host.click("Valider");
  await waitFor("the retried save", async () => !(await footer()).includes("modifie"));
  check("the retry is saved", (await rows())[2].present === false);

  // ---- narrow window -------------------------------------------------------------------------------
  await setWindowSize(host, 420, 860);
  await waitFor("the lesson selector", () => host.exec(
    "const b = document.querySelector('button[aria-haspopup=listbox]'); return !!b && b.offsetParent !== null;"));
  await host.screenshot("04-roll-call-narrow");
  check("on a narrow window the lessons are a selector", true);
  await setWindowSize(host, 1280, 860);

  // ---- another day or lesson with a change not sent asks first ---------------------------------
  const dayTitle = () => host.exec("return document.querySelector('header h2')?.innerText ?? '';");
  const selectedTab = () => host.exec("return document.querySelector('[role=tab][aria-selected=true]')?.innerText ?? '';");
  const mondayTitle = await dayTitle();
  await keys(await presenceOf("NOUVEAU Léo"), " ");
  await waitFor("Léo's change pending", async () => (await footer()).includes("1 eleve modifie"));
  await host.click("Jour suivant", { byName: true });
  await host.waitText("Modifications non enregistrées");
  await waitFor("the question drawn", questionDrawn);
  await host.screenshot("05-day-change-asks");
  check("the next day waits for the answer", (await dayTitle()) === mondayTitle, await dayTitle());
  await host.click("Continuer la saisie");
  await waitFor("the question closed", async () => !(await host.bodyText()).includes("Modifications non enregistrées"));
  check("staying keeps the day and the change", (await dayTitle()) === mondayTitle && (await footer()).includes("1 eleve modifie"));
  await host.exec("[...document.querySelectorAll('[role=tab]')].find((t) => t.getAttribute('aria-selected') !== 'true').click(); return true;");
  await host.waitText("Modifications non enregistrées");
  check("another lesson waits for the answer", (await selectedTab()).includes("08:00 - 08:55"), await selectedTab());
  await host.click("Abandonner les modifications");
  await waitFor("the other lesson", async () => !(await selectedTab()).includes("08:00 - 08:55"));
  check("dropping the change leaves nothing pending", !(await footer()).includes("modifie"), await footer());
} catch (e) {
  failure = e;
}
await end(host, failure);

// End to end on the real desktop host against the simulated school: the gradebook of the large
// class 5C (35 students, 30 assessments) with its averages, an assessment's statistics, the CSV
// export checked byte for byte, a student's report card from the entity menu, the next student,
// the report card's PDF, the student's evolution, and the same screens on a narrow window.
// Saved files go to a private folder (KAVEL_SAVE_DIR, honoured under --automation only).
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/gradebook_e2e.mjs
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { check, clickWhere, HostSession, passwordSignIn, sleep, startRun, waitFor } from "./lib/harness.mjs";

const saveDir = fs.mkdtempSync(path.join(os.tmpdir(), "kavel-gradebook-saved-"));
process.env.KAVEL_SAVE_DIR = saveDir;
const { bin, sim, driver, options, end } = await startRun("gradebook");
const pronoteUrl = `${sim.origin}/sim;cas=0/pronote/`;
let host = null;
let failure = null;

/** Picks the option shown as `text` in whichever enabled selector offers it (React sees a change). */
async function choose(text) {
  await waitFor(`the option "${text}"`, () =>
    host.exec(
      `const [text] = arguments;
       const select = [...document.querySelectorAll('select')].find((s) => !s.disabled && [...s.options].some((o) => o.text === text));
       if (!select) return false;
       const option = [...select.options].find((o) => o.text === text);
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, option.value);
       select.dispatchEvent(new Event('change', { bubbles: true }));
       return true;`,
      [text],
    ),
  );
}

const tableShape = () =>
  host.exec(`const t = document.querySelector('[aria-label="Tableau des notes (défilement horizontal)"] table');
    if (!t) return null;
    return { rows: t.tBodies[0].rows.length, columns: t.tHead.rows[0].cells.length - 1,
      footer: [...t.tFoot.rows[0].cells].map((c) => c.innerText.trim()),
      firstHeader: t.tHead.rows[0].cells[1].innerText, badges: t.querySelectorAll('[aria-label="Absent"]').length,
      crosses: t.querySelectorAll('[title="Élève absent de la classe lors de ce devoir"]').length };`);

try {
  host = await HostSession.start(driver.wd, bin, options);
  await host.waitText("Client Pronote léger pour les enseignants");
  await host.captureConsole();
  await passwordSignIn(host, pronoteUrl, "jdupont", "Tilleuls2024");
  await host.waitPath("/apercu");
  await host.wd("POST", host.route("/window/rect"), { width: 1280, height: 800 }).catch(() => {});

  // ---- the gradebook of the large class ---------------------------------------------------------
  await clickWhere(host, "nav a", "Notes");
  await host.waitPath("/grades");
  // The first class of the list comes first (4B, read at once: one service in view).
  await waitFor("the first class's table", async () => (await tableShape())?.rows === 3, 30000);
  await choose("5C");
  const shape = await waitFor("the 5C table", async () => {
    const s = await tableShape();
    return s && s.rows === 35 && s.columns === 30 && s;
  }, 30000);
  check("5C shows 35 students and 30 assessments", true);
  check(
    "each column has its class average with a decimal point (or -)",
    shape.footer[0] === "Moyenne de classe" && shape.footer.slice(1).every((t) => /^\d+\.\d$|^-$/.test(t)),
    shape.footer,
  );
  check("absences show as badges and a late arrival as ✕", shape.badges > 0 && shape.crosses > 0, shape);
  check("the first column is the first assessment of the period", shape.firstHeader.includes("Fractions 1"), shape.firstHeader);
  const url = new URL(await host.url());
  check("the address follows the selection", url.searchParams.get("classId") === "1#C5C" && url.searchParams.get("period") === "Trimestre 1", url.search);
  await host.screenshot("01-gradebook-5C-wide");

  // ---- statistics of an assessment ---------------------------------------------------------------
  await host.click("Statistiques de Fractions 1", { byName: true });
  await host.waitText("Écart-type");
  const stats = await host.bodyText();
  check("the statistics show the average out of 20, the tiles and the counts", /\d+,\d\/20/.test(stats) && stats.includes("Médiane") && /\d+ notés/.test(stats), stats.slice(0, 400));
  await host.exec(`document.querySelector('[data-stats-bar]').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));`);
  const list = await waitFor("the bar's students", () => host.exec(`const d = document.querySelector('[role=dialog][aria-label^="Élèves entre"]'); return d && d.innerText;`));
  check("a bar lists its students with their grades", /élèves?/.test(list), list);
  await host.screenshot("02-assessment-statistics");
  await host.exec(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
  await host.click("Fermer", { byName: true });

  // ---- CSV export --------------------------------------------------------------------------------
  await host.click("Exporter (CSV)");
  const csvFile = path.join(saveDir, "Notes 5C MATHEMATIQUES Trimestre 1.csv");
  await waitFor("the saved CSV", () => fs.existsSync(csvFile) && fs.statSync(csvFile).size > 0);
  const csv = fs.readFileSync(csvFile, "utf8");
  const lines = csv.replace(/^\uFEFF/, "").split("\r\n");
  check("the CSV starts with a byte order mark", csv.charCodeAt(0) === 0xfeff);
  check("the CSV has the 4 heading rows, 35 students, the averages and a final line end", lines.length === 4 + 35 + 1 + 1 && lines.at(-1) === "", lines.length);
  check("fields are separated by ';' with one column per assessment", lines.every((l) => l === "" || l.split(";").length === 31), lines[0]);
  check("the heading rows name, date, scale and coefficient", lines[0].startsWith("Élève;Fractions 1;") && lines[1].startsWith("Date;") && lines[2].startsWith("Barème;20") && lines[3].startsWith("Coefficient;2"), lines.slice(0, 4));
  check("special grades are French labels and numbers have decimal commas", csv.includes(";Absent") && /;\d+,5(;|\r)/.test(csv) && lines[39].startsWith("Moyenne de classe;") && /^Moyenne de classe;\d+,\d;/.test(lines[39]), lines[39]);
  check("the students are in name order", lines[4].startsWith("ABADIE Camille;") && lines[38].startsWith("VINCENT Nolan;") && lines.some((l) => l.startsWith("D'ALMEIDA Noé;")), lines.slice(4, 8));

  // ---- report card from the entity menu, then the next student -------------------------------
  await clickWhere(host, "table th button", "ABADIE Camille");
  await host.click("Voir le bulletin");
  await host.waitPath("/bulletin");
  await host.waitText("Moy. Élève", 30000);
  await host.waitText("Appréciations générales");
  check("the report card of the student opens from the gradebook", (await host.bodyText()).includes("ABADIE Camille"));
  await host.screenshot("03-report-card-wide");
  await host.click("Élève suivant", { byName: true });
  const bulletinLines = [];
  await waitFor("the next student's report card", async () => {
    bulletinLines.push(...(await host.collectConsole()).filter((l) => l.startsWith("[Bulletin]")));
    const text = await host.bodyText();
    return text.includes("BARRE Jules") && text.includes("Moy. Élève") && bulletinLines.some((l) => l.startsWith("[Bulletin] fetch done: BARRE Jules"));
  }, 30000);
  check("the next student's report card is read once, after the pause", bulletinLines.filter((l) => l.startsWith("[Bulletin] fetch start: BARRE Jules")).length === 1, bulletinLines);

  await host.click("Bulletin PDF");
  const pdf = path.join(saveDir, "Bulletins 4B.pdf");
  await waitFor("the saved report card PDF", () => fs.existsSync(pdf) && fs.statSync(pdf).size > 0);
  check("the report card PDF is saved through the account's session", fs.readFileSync(pdf).subarray(0, 4).toString() === "%PDF");

  // ---- evolution of the student ----------------------------------------------------------------
  await clickWhere(host, 'button[aria-haspopup="menu"]', "BARRE Jules");
  await host.click("Voir l'évolution");
  await host.waitText("sur la période", 30000);
  const dots = await host.exec(`return document.querySelectorAll('[role=dialog] circle[role=button]').length;`);
  check("the evolution chart draws one dot per graded assessment", dots > 20 && dots <= 30, dots);
  await host.exec(`const box = [...document.querySelectorAll('[role=dialog] input[type=checkbox]')][0]; box.click();`);
  await sleep(300);
  await host.screenshot("04-student-evolution");
  await host.click("Fermer", { byName: true });

  // ---- narrow window -----------------------------------------------------------------------------
  await host.wd("POST", host.route("/window/rect"), { width: 420, height: 800 }).catch(() => {});
  await sleep(500);
  await host.screenshot("05-report-card-narrow");
  await host.exec(`history.back();`);
  await host.waitPath("/grades");
  await waitFor("the 5C table again", async () => (await tableShape())?.rows === 35, 30000);
  await sleep(300);
  await host.screenshot("06-gradebook-5C-narrow");
} catch (e) {
  failure = e;
}
fs.rmSync(saveDir, { recursive: true, force: true });
await end(host, failure);

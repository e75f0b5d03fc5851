// End to end on the real desktop host against the simulated school: the timetable screen shows
// the school's week, moves to the next and previous weeks, opens a lesson's popover whose
// "Appel" leads to the attendance sheet with the lesson's query, edits the lesson's diary in
// place (saved on close, read back from the school and on screen) and exports the week as a
// calendar file. Screenshots at a wide and a narrow width; the time from "EDT" and from the
// next-week button to the drawn week is printed as a benchmark (never a pass condition).
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/timetable_e2e.mjs
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { check, HostSession, passwordSignIn, startRun, waitFor } from "./lib/harness.mjs";

// Exports go into this folder instead of the save dialog (host under --automation).
const saveDir = fs.mkdtempSync(path.join(os.tmpdir(), "kavel-timetable-saves-"));
process.env.KAVEL_SAVE_DIR = saveDir;
const { bin, sim, driver, options, end } = await startRun("timetable");
let host = null;
let failure = null;

const weekLabel = () => host.exec("const h = document.querySelector('main h2'); return h ? h.innerText : '';");
const blocks = () =>
  host.exec("return [...document.querySelectorAll('[data-lesson]')].map((b) => ({ id: b.dataset.lesson, text: b.innerText }));");
const waitWeek = (label) =>
  waitFor(`the week ${label ?? ""}`, async () => {
    const [l, b] = [await weekLabel(), await blocks()];
    return b.length > 0 && (!label || l !== label) ? { label: l, blocks: b } : false;
  });
const clickLesson = (suffix) =>
  host.exec(
    `const b = [...document.querySelectorAll('[data-lesson]')].find((e) => e.dataset.lesson.endsWith(arguments[0]));
     if (!b) return false;
     const r = b.getBoundingClientRect();
     b.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, clientX: r.left + r.width / 2, clientY: r.top + 10 }));
     return true;`,
    [suffix],
  );
const popover = () =>
  host.exec(`const d = document.querySelector('[role=dialog]');
    if (!d) return null;
    const r = d.getBoundingClientRect();
    const button = (label) => [...d.querySelectorAll('button')].find((b) => b.innerText.trim() === label);
    return { text: d.innerText, left: r.left, top: r.top, right: r.right, bottom: r.bottom,
             appel: !button('Appel')?.disabled, cahier: !button('Cahier de textes')?.disabled };`);
const clickInDialog = (label) =>
  waitFor(`"${label}" in the popover`, () =>
    host.exec(
      `const b = [...document.querySelectorAll('[role=dialog] button')].find((e) => e.innerText.trim() === arguments[0] && !e.disabled);
       if (!b) return false;
       b.click();
       return true;`,
      [label],
    ),
  );
const resize = (width, height) => host.wd("POST", host.route("/window/rect"), { width, height }).catch(() => {});
const timed = async (what, action, done) => {
  const t0 = Date.now();
  await action();
  await done();
  console.log(`# bench: ${what}: ${Date.now() - t0} ms`);
};

try {
  host = await HostSession.start(driver.wd, bin, options);
  await resize(1280, 800);
  await host.waitText("Client Pronote léger pour les enseignants");
  await passwordSignIn(host, `${sim.origin}/sim;cas=0/pronote/`, "jdupont", "Tilleuls2024");
  await host.waitPath("/apercu");

  // ---- the week -----------------------------------------------------------------------------------
  let week;
  await timed(
    "EDT clicked to the week drawn",
    () => host.click("EDT"),
    async () => (week = await waitWeek()),
  );
  await host.waitPath("/timetable");
  const texts = week.blocks.map((b) => b.text).join("\n");
  check("the week is labelled from Monday to Friday", /^Semaine du \d+ \S+ au \d+ \S+$/.test(week.label), week.label);
  check(
    "the school's lessons, outing and detention are drawn",
    ["MATHEMATIQUES", "PHYSIQUE-CHIMIE", "Visite du musée", "Retenue du jeudi", "LATIN"].every((t) => texts.includes(t)),
    texts,
  );
  check("the Saturday lesson is not drawn", !week.blocks.some((b) => b.id.endsWith("L8")), week.blocks.map((b) => b.id));
  check("the replacement shows its pill", week.blocks.some((b) => b.id.endsWith("L11") && b.text.includes("Rempl.")));
  check("the lesson with a diary shows its icon", await host.exec("return !!document.querySelector('[data-lesson$=\"L1\"] svg');"));
  await host.screenshot("01-week-wide");

  await timed(
    "next week clicked to the week drawn",
    () => host.click("Semaine suivante", { byName: true }),
    async () => (week = await waitWeek(week.label)),
  );
  const nextLabel = week.label;
  check("the next week shows its own label and lessons", nextLabel !== "" && week.blocks.length >= 10, week);
  check("a week that is not the current one offers \"Aujourd'hui\"", await host.hasText("Aujourd'hui")());
  await host.click("Semaine précédente", { byName: true });
  week = await waitWeek(nextLabel);
  await host.click("Semaine précédente", { byName: true });
  week = await waitWeek(week.label);
  const pastLabel = week.label;

  // ---- the popover and "Appel" (last week: every lesson has started) ------------------------------------
  await clickLesson("L3");
  let pop = await waitFor("the popover", popover);
  check(
    "the popover gives the lesson's details",
    pop.text.includes("PHYSIQUE-CHIMIE") && pop.text.includes("09:00 - 09:55") && pop.text.includes("(0h55)") && pop.text.includes("Salle Labo 2"),
    pop.text,
  );
  check("the popover stays inside the window", pop.left >= 8 && pop.top >= 8 && pop.right <= 1280, pop);
  check("a lesson that started can take its roll call and its diary", pop.appel && pop.cahier, pop);
  await host.screenshot("02-popover");
  await clickInDialog("Appel");
  await host.waitPath("/appel");
  const query = new URL(await host.url()).searchParams;
  check(
    "\"Appel\" opens the attendance sheet of the lesson",
    /^\d{4}-\d{2}-\d{2}$/.test(query.get("date")) &&
      query.get("subject") === "PHYSIQUE-CHIMIE" &&
      query.get("class") === "4B1" &&
      query.get("time") === "09:00 - 09:55",
    Object.fromEntries(query),
  );

  // ---- the inline diary editor ----------------------------------------------------------------------------
  await host.click("EDT");
  week = await waitWeek();
  await host.click("Semaine précédente", { byName: true });
  week = await waitWeek(week.label);
  check("back on last week", week.label === pastLabel, week.label);
  const lessonId = week.blocks.find((b) => b.id.endsWith("L3")).id;
  await clickLesson("L3");
  await waitFor("the popover", popover);
  await clickInDialog("Cahier de textes");
  await waitFor("the diary editor", () => host.exec("return !!document.querySelector('[role=dialog] input[placeholder=\"Titre (facultatif)\"]');"));
  await host.type('[role=dialog] input[placeholder="Titre (facultatif)"]', "Électricité <b>");
  // (a line break is typed as the Enter key: WebKitWebDriver drops a "\n" character)
  await host.type('[role=dialog] textarea', "Loi d'Ohm\uE007Exercices 3 et 4");
  await host.screenshot("03-diary-editor");
  await host.exec("document.querySelector('[role=dialog] button[aria-label=\"Fermer\"]').click(); return true;");
  await waitFor("the popover to close after the save", async () => !(await popover()));
  const weekNumber = Number(/^5#W(\d+)L3$/.exec(lessonId)?.[1]);
  const sheet = await host.invoke("cahier_load", { courseId: lessonId, weekNumber });
  const description = sheet.ok ? sheet.value.entries?.[0]?.contents?.[0]?.description ?? "" : JSON.stringify(sheet);
  check(
    "the diary saved on close reads back from the school, typed \"<\" escaped",
    description.includes("Électricité &lt;b>") && description.includes("Loi d'Ohm<br>Exercices 3 et 4"),
    description,
  );
  check("the lesson now shows its diary icon", await host.exec("return !!document.querySelector('[data-lesson$=\"L3\"] svg');"));
  await clickLesson("L3");
  await waitFor("the popover", popover);
  await clickInDialog("Cahier de textes");
  const shown = await waitFor("the saved diary in the editor", () =>
    host.exec(`const i = document.querySelector('[role=dialog] input[placeholder="Titre (facultatif)"]');
      const t = document.querySelector('[role=dialog] textarea');
      return i && t && i.value ? { title: i.value, text: t.value } : null;`),
  );
  check("the editor reads the saved text back", shown.title === "Électricité <b>" && shown.text === "Loi d'Ohm\nExercices 3 et 4", shown);
  await host.exec("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })); return true;");
  await waitFor("Escape to close the popover", async () => !(await popover()));

  // ---- the calendar export ----------------------------------------------------------------------------------
  await host.click("Exporter la semaine");
  const file = await waitFor("the exported calendar", () => fs.readdirSync(saveDir).find((f) => f.endsWith(".ics")));
  const ics = fs.readFileSync(path.join(saveDir, file), "utf8");
  check(
    "\"Exporter la semaine\" saves the shown week as an iCalendar file",
    /^emploi-du-temps-\d{4}-\d{2}-\d{2}\.ics$/.test(file) && ics.startsWith("BEGIN:VCALENDAR") && ics.includes("SUMMARY:PHYSIQUE-CHIMIE"),
    { file, head: ics.slice(0, 200) },
  );

  // ---- narrow window: day cards ---------------------------------------------------------------------------
  await resize(420, 820);
  const cards = await waitFor("the day cards", () =>
    host.exec("const s = [...document.querySelectorAll('main section[aria-label]')]; return s.length === 5 ? s.map((e) => e.innerText) : null;"),
  );
  check("a narrow window shows one card per day with time ranges", cards.some((c) => /\d{2}:\d{2} - \d{2}:\d{2}/.test(c)), cards);
  await host.screenshot("04-week-narrow");
  await clickLesson("L1");
  pop = await waitFor("the popover", popover);
  check("the popover fits a narrow window", pop.left >= 8 && pop.right <= 420 - 8 + 1, pop);
  await host.screenshot("05-popover-narrow");
} catch (e) {
  failure = e;
} finally {
  fs.rmSync(saveDir, { recursive: true, force: true });
}
await end(host, failure);

// End to end on the real desktop host against the simulated school: the non-sighted mode
// ("/blind") walked by keys from the main menu to a lesson of this week and to a student's grade,
// with every spoken text captured from the page's live region and compared with the French
// sentences expected from the school's own records (read through the same native commands);
// the type-ahead, spelling, details, help, the next week, and the pad of a narrow window.
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/blind_e2e.mjs
import { check, HostSession, passwordSignIn, startRun, waitFor } from "./lib/harness.mjs";
import { goTo, isoDay, setWindowSize } from "./lib/screens.mjs";

const { bin, sim, driver, options, end } = await startRun("blind");
const pronoteUrl = `${sim.origin}/sim;cas=0/pronote/`;
let host = null;
let failure = null;

// ---- the sentences expected, written here from the records ------------------------------------

const WEEKDAYS = ["dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"];
const MONTHS = ["janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre", "décembre"];
const dayName = (d) => `${WEEKDAYS[d.getDay()]} ${d.getDate()} ${MONTHS[d.getMonth()]}`;
const hour = (d) => `${d.getHours()}h${d.getMinutes() ? String(d.getMinutes()).padStart(2, "0") : ""}`;
/** "dd/mm/yyyy HH:MM" of the plain records as a local date. */
function recordDate(text) {
  const [, dd, mm, yyyy, HH, MM] = /^(\d{2})\/(\d{2})\/(\d{4}) (\d{2}):(\d{2})/.exec(text);
  return new Date(+yyyy, +mm - 1, +dd, +HH, +MM);
}
const sameDay = (a, b) => a.toDateString() === b.toDateString();

function lessonSentence(item) {
  const start = recordDate(item.startDate);
  const end = recordDate(item.endDate);
  const subject = item.subject?.name || item.title || "";
  const label = [`${hour(start)} à ${hour(end)}`, subject || "Sans matière", (item.groupNames ?? []).join(", "), (item.classrooms ?? []).join(", ")]
    .filter(Boolean)
    .join(", ");
  // A status that repeats "Cours annulé" is said once.
  const detail = [
    ...new Set(
      [
        item.canceled && "Cours annulé",
        item.test && "Évaluation",
        item.status,
        (item.teacherNames ?? []).length > 0 && "Professeur: " + item.teacherNames.join(", "),
      ].filter(Boolean),
    ),
  ].join(". ");
  return { label, detail };
}

// ---- driving the page ---------------------------------------------------------------------------

/** Every text the mode says, in order, from the live region that mirrors speech. */
const watchSpeech = () =>
  host.exec(`window.__spoken = new Map();
    const region = document.querySelector('[data-last-spoken]');
    const take = () => { for (const p of region.querySelectorAll('[data-spoken]')) window.__spoken.set(+p.dataset.spoken, p.textContent); };
    take();
    new MutationObserver(take).observe(region, { childList: true, subtree: true });
    return true;`);
const spokenSoFar = () => host.exec("return [...window.__spoken.entries()].sort((a, b) => a[0] - b[0]).map((e) => e[1]);");
const said = [];
/** Waits until the mode has said `text` (after what was already checked). */
async function expectSaid(what, text, timeoutMs = 30000) {
  let all = [];
  try {
    await waitFor(`"${text}"`, async () => {
      all = await spokenSoFar();
      return all.slice(said.length).includes(text);
    }, timeoutMs);
  } catch {
    // Reported below with what was said instead.
  }
  const fresh = all.slice(said.length);
  const at = fresh.indexOf(text);
  check(what, at >= 0, { expected: text, said: fresh });
  // What was said after it is left for the next checks.
  said.push(...(at >= 0 ? fresh.slice(0, at + 1) : fresh));
}
const KEY = { Left: "\uE012", Up: "\uE013", Right: "\uE014", Down: "\uE015", Enter: "\uE007", Escape: "\uE00C", Space: " " };
/** Real key events, sent to the element that has the focus in the mode. */
async function keys(text) {
  const found = await host.wd("POST", host.route("/element"), { using: "css selector", value: "[role=listbox]" });
  await host.wd("POST", host.route(`/element/${Object.values(found)[0]}/value`), { text });
}

try {
  host = await HostSession.start(driver.wd, bin, options);
  await host.waitText("Client Pronote léger pour les enseignants");
  await host.captureConsole();
  await passwordSignIn(host, pronoteUrl, "jdupont", "Tilleuls2024");
  await host.waitPath("/apercu");
  await setWindowSize(host, 1280, 800);

  // The school's records of this week and of the grades, for the expected sentences.
  const monday = new Date();
  monday.setHours(0, 0, 0, 0);
  monday.setDate(monday.getDate() - ((monday.getDay() + 6) % 7));
  const week = await host.invoke("fetch_timetable", { date: isoDay(monday) });
  check("the school's week is read", week.ok, week.error);
  const items = (Array.isArray(week.value) ? week.value : week.value.classes).filter((i) => !(i.is === "lesson" && [1, 4].includes(i.kind)));
  const days = [0, 1, 2, 3, 4].map((i) => new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + i));
  const dayItems = days.map((d) => items.filter((i) => sameDay(recordDate(i.startDate), d)).sort((a, b) => recordDate(a.startDate) - recordDate(b.startDate)));
  const dayLabel = (i) => `${dayName(days[i])}, ${dayItems[i].length ? dayItems[i].length + " cours" : "aucun cours"}`;
  const busyDay = dayItems.findIndex((list) => list.length > 0);
  check("the week has lessons", busyDay >= 0, items.length);

  // ---- the start ------------------------------------------------------------------------------
  await goTo(host, "/blind");
  await waitFor("the start button", () => host.exec("return !!document.querySelector('[data-blind-start]');"));
  await watchSpeech();
  await host.screenshot("01-start");
  check(
    "the start button's accessible name",
    (await host.exec("return document.querySelector('[data-blind-start]').getAttribute('aria-label');")) === "Mode exploration. Appuyer n'importe où pour commencer.",
  );
  await host.exec("document.querySelector('[data-blind-start]').click(); return true;");
  await expectSaid("starting says the mode", "Mode exploration.");
  await expectSaid("then the main menu and its first section", "Menu principal. Emploi du temps.");
  await waitFor("the list view", () => host.exec("return !!document.querySelector('[data-blind-view=list] [role=listbox]');"));

  // ---- top level: wrap, back at the top, type-ahead ----------------------------------------------
  await keys(KEY.Left);
  await expectSaid("Left on the first section wraps to the last", "Cahier de textes.");
  await keys(KEY.Escape);
  await expectSaid("Escape at the top level", "Vous êtes au niveau principal.");
  await keys("bul");
  await expectSaid("the type-ahead selects the first item containing what was typed", "Bulletins.");
  await keys("H");
  await expectSaid(
    "the help of the top level",
    "Mode exploration. Vous êtes au niveau principal. 5 sections disponibles. Flèches gauche et droite pour naviguer. Entrée pour ouvrir. Échap pour revenir. Touches 1 à 5 pour sauter directement. Espace pour les détails. E pour épeler. Plus et Moins pour changer de semaine.",
  );

  // ---- to a lesson of this week ---------------------------------------------------------------
  await keys("1");
  await expectSaid("the digit 1 selects the timetable", "Emploi du temps.");
  await keys(KEY.Enter);
  await expectSaid("entering the timetable says its first day", `Emploi du temps. ${dayLabel(0)}.`);
  for (let i = 1; i <= busyDay; i++) {
    await keys(KEY.Right);
    await expectSaid(`the next day (${i + 1})`, `${dayLabel(i)}.`);
  }
  await keys(KEY.Down);
  const first = lessonSentence(dayItems[busyDay][0]);
  await expectSaid("the first lesson of the day, with its detail", [dayLabel(busyDay), first.label, first.detail].filter(Boolean).join(". ") + ".");
  await host.screenshot("02-lesson-of-the-week");
  if (dayItems[busyDay].length > 1) {
    await keys(KEY.Right);
    const second = lessonSentence(dayItems[busyDay][1]);
    await expectSaid("the next lesson", [second.label, second.detail].filter(Boolean).join(". ") + ".");
    await keys(KEY.Left);
    await expectSaid("back to the first lesson", [first.label, first.detail].filter(Boolean).join(". ") + ".");
  }
  await keys("R");
  await expectSaid("R repeats the label", first.label);
  await keys(KEY.Space);
  await expectSaid("Space says the detail", first.detail || "Pas de détails disponibles.");
  const subject = dayItems[busyDay][0].subject?.name ?? "";
  await keys("E");
  for (const c of [...subject.slice(0, 3)]) await expectSaid(`spelling says "${c}"`, c);
  await keys(KEY.Enter);
  await expectSaid("a lesson has nothing below", "Pas de sous-éléments.");
  await keys(KEY.Escape);
  await expectSaid("back to the days", `Emploi du temps. ${dayLabel(busyDay)}.`);

  // The next week opens the timetable again, on its first day.
  await keys("+");
  const next = await waitFor("the next week's first day", async () => {
    const all = await spokenSoFar();
    return all.slice(said.length).find((t) => t.startsWith("Emploi du temps. "));
  });
  const nextMonday = new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + 7);
  check("+ opens the next week's timetable", next.startsWith(`Emploi du temps. ${dayName(nextMonday)}, `), next);
  said.push(...(await spokenSoFar()).slice(said.length));
  await waitFor("the week mark", async () => (await host.bodyText()).includes("(sem. +1)"));
  await keys("-");
  await expectSaid("- comes back to this week", `Emploi du temps. ${dayLabel(0)}.`);
  await keys(KEY.Escape);
  await expectSaid("back to the main menu", "Menu principal. Emploi du temps.");

  // ---- to a student's grade -----------------------------------------------------------------------
  /** A native command's answer; a refusal stops the run with its reason. */
  const read = async (command, args) => {
    const r = await host.invoke(command, args);
    if (!r.ok) throw new Error(`${command} ${JSON.stringify(args)}: ${JSON.stringify(r.error)}`);
    return r.value;
  };
  const classes = await read("fetch_classes", {});
  const firstServices = await read("fetch_services", { classKey: classes[0].id });
  const firstPage = await read("fetch_grades", { classKey: classes[0].id, service: firstServices[0].name });
  const term = firstPage.classes[0].periods.find((p) => p.kind === 2);
  check("the school has a term", !!term, firstPage.classes[0].periods);
  // The second class has a single service: it opens straight on its assessments.
  const cls = classes[1];
  const services = await read("fetch_services", { classKey: cls.id, period: term.name });
  check(`${cls.name} has a single service`, services.length === 1, services);
  const page = await read("fetch_grades", { classKey: cls.id, service: services[0].name, period: term.name });
  const assessment = page.assignments[0];
  const numbers = assessment.grades.map((g) => g.value).filter((v) => /^\d/.test(v)).map((v) => Number(v.replace(",", ".")));
  const mean = numbers.reduce((a, b) => a + b, 0) / numbers.length;
  const assessmentLabel = `${assessment.name}${assessment.date ? ", du " + assessment.date.split(" ")[0] : ""}${numbers.length ? ", moyenne " + mean.toFixed(1).replace(".", ",") + " sur " + assessment.scale : ""}`;
  const graded = assessment.grades.find((g) => g.value !== "");
  const gradeLabel = `${graded.studentName}: ${/^\d/.test(graded.value) ? graded.value + " sur " + assessment.scale : graded.value}`;

  await keys(KEY.Right);
  await expectSaid("Right selects the grades", "Notes.");
  await keys(KEY.Enter);
  await expectSaid("entering the grades says the first term", `Notes. ${term.name}.`);
  await keys(KEY.Down);
  await expectSaid("the term's first class", `${term.name}. ${classes[0].name}.`);
  await keys(KEY.Right);
  await expectSaid("the next class", `${cls.name}.`);
  await keys(KEY.Enter);
  await expectSaid("a class with one service opens on its assessments", `${cls.name}. ${assessmentLabel}.`);
  await keys(KEY.Space);
  check("the assessment's detail names its coefficient and count", (await waitFor("the detail", async () => (await spokenSoFar()).at(-1))).includes(`${numbers.length} notes`));
  said.push(...(await spokenSoFar()).slice(said.length));
  await keys(KEY.Enter);
  await expectSaid("the first grade of the assessment", `${assessmentLabel}. ${gradeLabel}.`);
  await host.screenshot("03-student-grade");
  await keys("?");
  await expectSaid(
    "the help of a deeper level",
    `Vous êtes dans Menu principal › Notes › ${term.name} › ${cls.name} › ${assessmentLabel}. Élément 1/${assessment.grades.filter((g) => g.value !== "").length}. Flèches pour parcourir. Entrée pour ouvrir. Échap pour remonter. Espace pour les détails. Cet élément n'a pas de sous-éléments.`,
  );
  const breadcrumb = await host.exec("return document.querySelector('[data-blind-breadcrumb]').innerText;");
  check("the header shows where the walk stands", breadcrumb === `Menu principal › Notes › ${term.name} › ${cls.name} › ${assessmentLabel}`, breadcrumb);

  // ---- the pad of a narrow window ------------------------------------------------------------------
  await setWindowSize(host, 420, 800);
  await waitFor("the pad", () => host.exec("return !!document.querySelector('[data-blind-view=buttons]');"));
  await host.exec("document.querySelector('[data-pad=back]').click(); return true;");
  await expectSaid("Retour on the pad", `${cls.name}. ${assessmentLabel}.`);
  await host.exec("document.querySelector('[data-pad=help]').click(); return true;");
  await expectSaid(
    "Aide on the pad says the layout",
    "En mode exploration, l'interface se divise en sept boutons. En haut, les deux boutons sont précédent et suivant. Au milieu, on a RETOUR et OK. En bas, il y a deux boutons : Aide et Déconnexion.",
  );
  await host.exec("document.querySelector('[data-pad=logout]').click(); return true;");
  await expectSaid("the first press on Déconnexion asks to confirm", "Appuyez à nouveau sur déconnexion pour confirmer.");
  await waitFor("Confirmer ?", async () => (await host.bodyText()).includes("Confirmer ?"));
  await host.screenshot("04-pad-narrow");
  await host.exec("document.querySelector('[data-pad=next]').click(); return true;");
  await waitFor("Déconnexion again", async () => {
    const text = await host.bodyText();
    return text.includes("Déconnexion") && !text.includes("Confirmer ?");
  });
  check("another button cancels the confirmation", true);
  await host.exec("document.querySelector('[data-pad=logout]').click(); return true;");
  await host.exec("document.querySelector('[data-pad=logout]').click(); return true;");
  await host.waitPath("/");
  check("two presses on Déconnexion sign out", true);
  await setWindowSize(host, 1280, 800);
  await host.screenshot("05-signed-out");

  const lines = await host.collectConsole();
  check("no loader failed", !lines.some((l) => l.startsWith("[useBlindNav] loader error:")), lines.filter((l) => l.includes("useBlindNav")));
} catch (e) {
  failure = e;
}
await end(host, failure);

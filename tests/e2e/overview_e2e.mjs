// End to end on the real desktop host against the simulated school: the overview shows the
// headline lesson of the day (or the text for a day without one), today's timeline, the roll
// calls and diaries still to do as the core computes them, and the discussions; a pending item
// leads to its screen. What the cards must show is read from the same session through the
// bridge, since the school's week follows the real date and time. Screenshots at a wide and a
// narrow width.
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/overview_e2e.mjs
import { check, HostSession, passwordSignIn, startRun, waitFor } from "./lib/harness.mjs";

const { bin, sim, driver, options, end } = await startRun("overview");
let host = null;
let failure = null;

const two = (n) => String(n).padStart(2, "0");
const lessonDate = (text) => {
  const m = /^(\d{2})\/(\d{2})\/(\d{4}) (\d{2}):(\d{2})$/.exec(text);
  return new Date(+m[3], +m[2] - 1, +m[1], +m[4], +m[5]);
};
const resize = (width, height) => host.wd("POST", host.route("/window/rect"), { width, height }).catch(() => {});
const section = (title) =>
  host.exec(
    `const s = [...document.querySelectorAll('main section')].find((e) => e.querySelector('h2')?.innerText.startsWith(arguments[0]));
     return s ? s.innerText : null;`,
    [title],
  );

try {
  host = await HostSession.start(driver.wd, bin, options);
  await resize(1280, 800);
  await host.waitText("Client Pronote léger pour les enseignants");
  await passwordSignIn(host, `${sim.origin}/sim;cas=0/pronote/`, "jdupont", "Tilleuls2024");
  await host.waitPath("/apercu");
  const now = new Date();
  const today = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;

  // ---- the headline and the timeline --------------------------------------------------------------
  const week = await host.invoke("fetch_timetable", { date: today });
  const lessons = (week.value?.classes ?? [])
    .filter((l) => l.is === "lesson")
    .map((l) => ({ ...l, start: lessonDate(l.startDate), end: lessonDate(l.endDate) }))
    .filter((l) => l.start.toDateString() === now.toDateString())
    .sort((a, b) => a.start - b.start);
  const live = lessons.filter((l) => !l.canceled);
  const underWay = live.find((l) => l.start <= now && now < l.end);
  const next = live.find((l) => l.start > now);
  const timeline = await waitFor("the timeline", async () => {
    const loaded = await host.exec(
      "return [...document.querySelectorAll('main section')].some((e) => e.querySelector('h2')?.innerText === 'Emploi du temps' && (e.querySelector('ol') || e.innerText.includes('Aucun cours')));",
    );
    return loaded ? section("Emploi du temps") : null;
  });
  const page = await host.bodyText();
  if (underWay || next) {
    const l = underWay ?? next;
    // The card is named by its label (shown in capitals, so the page's text has it so).
    const headline = await host.exec("return document.querySelector('main section[aria-label=\"' + arguments[0] + '\"]')?.textContent ?? null;", [
      underWay ? "En cours" : "Prochain cours",
    ]);
    check(
      "the headline card shows the lesson under way or the next one",
      headline !== null && headline.includes(l.subject.name) && headline.includes("Faire l'appel"),
      { expected: l.id, headline, page: page.slice(0, 600) },
    );
  } else {
    check("a day without a remaining lesson says so", page.includes("Aucun cours restant aujourd'hui"), page.slice(0, 600));
  }
  check(
    "the timeline lists today's lessons",
    lessons.length === 0 ? timeline.includes("Aucun cours aujourd'hui") : lessons.every((l) => timeline.includes(l.subject.name.toUpperCase())),
    { timeline, lessons: lessons.map((l) => l.id) },
  );

  // ---- the task cards ------------------------------------------------------------------------------
  const pending = await host.invoke("fetch_pending_tasks", {});
  check("the core computes the pending lists", pending.ok && Array.isArray(pending.value.pendingAttendance), pending);
  const cards = [
    ["Appels non faits", pending.value.pendingAttendance, "Tous les appels sont faits"],
    ["Cahiers non saisis", pending.value.pendingCahier, "Tous les cahiers sont remplis"],
  ];
  for (const [title, items, empty] of cards) {
    const text = await waitFor(`the card ${title}`, async () => {
      const t = await section(title);
      return t && (t.includes(empty) || t.includes(" - ")) ? t : null;
    });
    if (items.length === 0) {
      check(`"${title}" shows its empty state`, text.includes(empty), text);
    } else {
      check(
        `"${title}" shows its count and its first items`,
        text.includes(`(${items.length})`) &&
          items.slice(0, 3).every((i) => text.includes(i.time) && text.includes(i.subject)) &&
          (items.length <= 3 || text.includes(`+${items.length - 3} autres`)),
        { text, items },
      );
    }
  }
  const discussions = await section("Discussions");
  check("the discussions card shows the newest discussions", discussions.includes("Sortie au musée"), discussions);
  await host.screenshot("01-overview-wide");

  await resize(420, 820);
  await waitFor("the stacked cards", () => host.exec("return window.innerWidth < 768;"));
  await host.screenshot("02-overview-narrow");
  await host.exec("document.querySelector('main').scrollTop = 10000; return true;");
  await host.screenshot("03-overview-narrow-end");
  await resize(1280, 800);

  // ---- an item leads to its screen ------------------------------------------------------------------
  const first = pending.value.pendingAttendance[0];
  if (first) {
    await host.exec(
      `const s = [...document.querySelectorAll('main section')].find((e) => e.querySelector('h2')?.innerText.startsWith('Appels non faits'));
       s.querySelector('li button:not([aria-haspopup])').click(); return true;`,
    );
    await host.waitPath("/appel");
    const [d, m, y] = first.startDate.slice(0, 10).split("/");
    check("a pending roll call opens the attendance screen on its day", new URL(await host.url()).searchParams.get("date") === `${y}-${m}-${d}`);
  } else {
    check("no pending roll call at this time of the week (nothing to open)", true);
  }
} catch (e) {
  failure = e;
}
await end(host, failure);

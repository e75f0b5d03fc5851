// Benchmark (never a timed test) of the gradebook on the real desktop host against the
// simulated school's large class 5C (35 students x 30 assessments):
//  - choose → drawn: from picking 5C in the class selector to the full table painted (the
//    services and grade page reads through the native core included), median of the rounds;
//  - scrolling: the table's region scrolled diagonally one step per animation frame; frame
//    intervals (p50, p95, longest), frames over 25 ms ("dropped" at 60 Hz), and the number of
//    DOM changes made in the table while it scrolls (0: nothing is re-rendered on scroll), next
//    to the same frames on the still page (what the machine gives without any work).
// Prints one JSON report. KAVEL_BENCH_ROUNDS (default 5) sets the number of rounds; CTest runs
// one round (label bench) to check that it still runs.
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/bench/gradebook_host_bench.mjs
import { check, clickWhere, HostSession, passwordSignIn, startRun, waitFor } from "../e2e/lib/harness.mjs";

const rounds = Number(process.env.KAVEL_BENCH_ROUNDS || 5);
const { bin, sim, driver, options, end } = await startRun("gradebook-bench");
let host = null;
let failure = null;

/** In the page: picks `text` in the class selector and resolves with the milliseconds until a table of `rows` rows is painted. */
const PICK_AND_TIME = `
  const [text, rows, columns, done] = arguments;
  const select = [...document.querySelectorAll('select')].find((s) => [...s.options].some((o) => o.text === text));
  const option = [...select.options].find((o) => o.text === text);
  const t0 = performance.now();
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, option.value);
  select.dispatchEvent(new Event('change', { bubbles: true }));
  const deadline = t0 + 30000;
  const poll = () => {
    const t = document.querySelector('[aria-label="Tableau des notes (défilement horizontal)"] table');
    if (t && t.tBodies[0].rows.length === rows && t.tHead.rows[0].cells.length === columns + 1) {
      // The next frame is the first one painted with the table.
      requestAnimationFrame(() => done(performance.now() - t0));
    } else if (performance.now() > deadline) done(-1);
    else requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);`;

const SCROLL = `
  const [frames, move, done] = arguments;
  const region = document.querySelector('[aria-label="Tableau des notes (défilement horizontal)"]');
  region.scrollTo(0, 0);
  let changes = 0;
  const observer = new MutationObserver((list) => { changes += list.length; });
  observer.observe(region, { subtree: true, childList: true, attributes: true, characterData: true });
  const maxX = region.scrollWidth - region.clientWidth, maxY = region.scrollHeight - region.clientHeight;
  const intervals = [];
  let last = null, i = 0;
  const step = (now) => {
    if (last !== null) intervals.push(now - last);
    last = now;
    const f = (i % 60) / 59;
    if (move) region.scrollTo(maxX * f, maxY * f);
    if (++i <= frames) requestAnimationFrame(step);
    else {
      observer.disconnect();
      intervals.sort((a, b) => a - b);
      const q = (p) => intervals[Math.min(intervals.length - 1, Math.floor(p * intervals.length))];
      done({ frames: intervals.length, p50: q(0.5), p95: q(0.95), longest: intervals.at(-1),
        over25ms: intervals.filter((t) => t > 25).length, domChanges: changes, scrollable: { maxX, maxY } });
    }
  };
  requestAnimationFrame(step);`;

try {
  host = await HostSession.start(driver.wd, bin, options);
  await host.waitText("Client Pronote léger pour les enseignants");
  await passwordSignIn(host, `${sim.origin}/sim;cas=0/pronote/`, "jdupont", "Tilleuls2024");
  await host.waitPath("/apercu");
  await host.wd("POST", host.route("/window/rect"), { width: 1280, height: 800 }).catch(() => {});
  // Software rendering on a loaded machine can make a frame slow: give the scripts time.
  await host.wd("POST", host.route("/timeouts"), { script: 180000 });
  await clickWhere(host, "nav a", "Notes");
  await waitFor("the first class's table", () =>
    host.exec(`const t = document.querySelector('[aria-label="Tableau des notes (défilement horizontal)"] table'); return t && t.tBodies[0].rows.length === 3;`), 30000);

  const drawn = [];
  for (let r = 0; r < rounds; r++) {
    drawn.push(await host.execAsync(PICK_AND_TIME, ["5C", 35, 30]));
    if (r < rounds - 1) await host.execAsync(PICK_AND_TIME, ["4B", 3, 2]);
  }
  // The same frames without scrolling: what the machine gives a still page, for comparison.
  const still = await host.execAsync(SCROLL, [rounds > 1 ? 180 : 40, false]);
  const scroll = await host.execAsync(SCROLL, [rounds > 1 ? 180 : 40, true]);
  const sorted = [...drawn].sort((a, b) => a - b);
  const report = {
    rounds,
    chooseToDrawnMs: { median: Math.round(sorted[Math.floor(sorted.length / 2)]), all: drawn.map(Math.round) },
    scroll: { ...scroll, p50: +scroll.p50.toFixed(1), p95: +scroll.p95.toFixed(1), longest: +scroll.longest.toFixed(1) },
    stillFrames: { p50: +still.p50.toFixed(1), p95: +still.p95.toFixed(1), over25ms: still.over25ms },
  };
  console.log("# gradebook bench " + JSON.stringify(report));
  check("every round drew the 5C table", drawn.every((t) => t > 0), drawn);
  check("the table scrolls both ways", scroll.scrollable.maxX > 0 && scroll.scrollable.maxY > 0, scroll.scrollable);
} catch (e) {
  failure = e;
}
await end(host, failure);

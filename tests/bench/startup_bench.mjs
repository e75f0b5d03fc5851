// Start-up and memory of Kavel against the floor: a bare GTK 3 + WebKitGTK 4.1 window showing
// one small page (kavel_bare_window), in the same run, under the same X server, alternating
// runs. For each: the time from exec to the first frame painted with text (both report it the
// same way, host/bench/first_paint.h), and the PSS of the whole process tree (UI, web and
// network processes) once it has settled. Prints each run, the medians and the ratios.
//   xvfb-run -a node tests/bench/startup_bench.mjs <kavel> <kavel_bare_window> [runs=6]
// Kavel is measured on the login screen, in a fresh private home (no profile). With
// KAVEL_SIM_BIN (the simulated school) and a credential store (tests/secrets/run_with_keyring.sh),
// also signed in: a profile signed in once beforehand (through the login screen, driven by
// WebKitWebDriver) reconnects with its token at start, and the time runs to the first frame
// showing a lesson of the week's timetable (the "/timetable" route).
//   KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim tests/secrets/run_with_keyring.sh \
//     xvfb-run -a node tests/bench/startup_bench.mjs build/host/kavel build/tests/bench/kavel_bare_window
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {
  HostSession,
  LogSink,
  requireDriver,
  startDriver,
  startSimulator,
  waitFor,
} from "../e2e/lib/harness.mjs";

const [kavelBin, bareBin, runsArg] = process.argv.slice(2);
if (!kavelBin || !bareBin) {
  console.error("usage: startup_bench.mjs <kavel> <kavel_bare_window> [runs]");
  process.exit(2);
}
const RUNS = Number(runsArg ?? 6);
const SETTLE_MS = 3000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Every process whose ancestry leads to `root` (WebKit's web and network processes included). */
function tree(root) {
  const parents = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parents.set(Number(entry), ppid);
    } catch {
      // gone meanwhile
    }
  }
  const inTree = new Set([root]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, ppid] of parents)
      if (!inTree.has(pid) && inTree.has(ppid)) {
        inTree.add(pid);
        grew = true;
      }
  }
  return [...inTree];
}

function pssKiB(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

function homeEnv(home) {
  return {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
    NO_AT_BRIDGE: "1",
    GTK_A11Y: "none",
  };
}

/**
 * One start of `bin`: in a fresh private home, or in `keptHome` (the signed-in profile's), with
 * `extra` variables (the route to open and the element that marks it ready).
 */
async function measure(name, bin, { keptHome, extra = {} } = {}) {
  const home = keptHome ?? fs.mkdtempSync(path.join(os.tmpdir(), `kavel-bench-${name}-`));
  const env = { ...homeEnv(home), KAVEL_BENCH_FIRST_PAINT: "1", ...extra };
  const started = process.hrtime.bigint();
  const child = spawn(bin, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  const paintMs = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${name}: no first paint within 60 s`)), 60000);
    let text = "";
    child.stdout.on("data", (d) => {
      text += d;
      if (text.includes("first-paint")) {
        clearTimeout(timer);
        resolve(Number(process.hrtime.bigint() - started) / 1e6);
      }
    });
    child.once("exit", (code) => reject(new Error(`${name} exited (${code}) before its first paint`)));
  });
  await sleep(SETTLE_MS);
  const pids = tree(child.pid);
  const pss = pids.reduce((sum, pid) => sum + pssKiB(pid), 0) / 1024;
  child.kill("SIGTERM");
  await new Promise((r) => child.once("exit", r));
  if (!keptHome) fs.rmSync(home, { recursive: true, force: true });
  return { paintMs, pssMiB: pss, processes: pids.length };
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

/**
 * A home whose profile signed in to the simulated school once (its token in the credential
 * store), or null when the scenario cannot run here (no simulator, driver or credential store).
 */
async function signedInHome(simBin) {
  if (!simBin) return null;
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "kavel-bench-signed-"));
  const env = homeEnv(home);
  const logs = new LogSink();
  const sim = await startSimulator(simBin, env, logs);
  const driver = await startDriver(requireDriver(), env, logs);
  const artifacts = path.join(process.env.KAVEL_ARTIFACTS || path.resolve("test-artifacts"), "startup_bench");
  let host;
  try {
    host = await HostSession.start(driver.wd, kavelBin, { artifacts, logs });
    // The login screen's steps, with time limits for a loaded machine.
    const field = 'input[placeholder="UAI ou URL complète"]';
    await waitFor("the login screen", () => host.exec("const [css] = arguments; return !!document.querySelector(css);", [field]), 120000);
    await host.type(field, `${sim.origin}/sim;cas=0/pronote/`); // the school without its ENT
    await host.click("Se connecter", { timeoutMs: 60000 });
    await host.waitText("Identifiants ENT ou Pronote", 120000);
    await host.type('input[autocomplete="username"]', "jdupont");
    await host.type('input[type="password"]', "Tilleuls2024");
    await host.click("Se connecter", { timeoutMs: 60000 });
    await host.waitPath("/apercu", 120000);
    const storeFile = path.join(home, "data", "com.kavel.app", "credentials.json");
    await waitFor("the saved profile", () => fs.existsSync(storeFile) && fs.readFileSync(storeFile, "utf8").includes("jdupont"), 30000);
  } catch (e) {
    console.log(`signed-in scenario not run: the preparatory sign-in failed (${e.message})`);
    await host?.close();
    driver.process.kill("SIGTERM");
    sim.process.kill("SIGTERM");
    return null;
  }
  await host.close();
  driver.process.kill("SIGTERM");
  return { home, sim };
}

const signed = await signedInHome(process.env.KAVEL_SIM_BIN);
const scenarios = {
  bare: () => measure("bare", bareBin),
  kavel: () => measure("kavel", kavelBin),
};
if (signed)
  scenarios.signed = () =>
    measure("signed", kavelBin, {
      keptHome: signed.home,
      extra: { KAVEL_BENCH_START: "/timetable", KAVEL_BENCH_READY: "[data-lesson]" },
    });
const names = Object.keys(scenarios);
const results = Object.fromEntries(names.map((n) => [n, []]));
console.log(`Start-up benchmark: ${RUNS} alternating runs, first paint and PSS after ${SETTLE_MS} ms`);
console.log("(kavel: the login screen; signed: signed in, a week of the timetable shown)");
console.log("run  program  first paint (ms)  PSS (MiB)  processes");
for (let i = 1; i <= RUNS; i++) {
  // Each program takes each place in the order in turn.
  const order = names.map((_, k) => names[(k + i) % names.length]);
  for (const name of order) {
    const r = await scenarios[name]();
    results[name].push(r);
    console.log(`${String(i).padStart(3)}  ${name.padEnd(7)}  ${r.paintMs.toFixed(0).padStart(16)}  ${r.pssMiB.toFixed(1).padStart(9)}  ${String(r.processes).padStart(9)}`);
  }
}
const summary = (name) => ({
  paint: median(results[name].map((r) => r.paintMs)),
  pss: median(results[name].map((r) => r.pssMiB)),
});
const bare = summary("bare");
for (const name of names) {
  const m = summary(name);
  console.log(`median   ${name.padEnd(7)} first paint ${m.paint.toFixed(0)} ms, PSS ${m.pss.toFixed(1)} MiB`);
}
for (const name of names.filter((n) => n !== "bare")) {
  const m = summary(name);
  const goals = name === "kavel" ? " (goal 1.2x)" : "";
  console.log(`ratio    ${name.padEnd(7)} start ${(m.paint / bare.paint).toFixed(2)}x${goals}, PSS ${(m.pss / bare.pss).toFixed(2)}x${name === "kavel" ? " (goal 1.3x)" : ""}`);
}
if (signed) {
  signed.sim.process.kill("SIGTERM");
  fs.rmSync(signed.home, { recursive: true, force: true });
}
process.exit(0);

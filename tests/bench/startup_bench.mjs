// Start-up and memory of Kavel against the floor: a bare GTK 3 + WebKitGTK 4.1 window showing
// one small page (kavel_bare_window), in the same run, under the same X server, alternating
// runs. For each: the time from exec to the first frame painted with text (both report it the
// same way, host/bench/first_paint.h), and the PSS of the whole process tree (UI, web and
// network processes) once it has settled. Prints each run, the medians and the ratios.
//   xvfb-run -a node tests/bench/startup_bench.mjs <kavel> <kavel_bare_window> [runs=6]
// Kavel is measured on the login screen, in a fresh private home (no profile).
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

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

async function measure(name, bin) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `kavel-bench-${name}-`));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    KAVEL_BENCH_FIRST_PAINT: "1",
    NO_AT_BRIDGE: "1",
  };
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
  fs.rmSync(home, { recursive: true, force: true });
  return { paintMs, pssMiB: pss, processes: pids.length };
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const results = { bare: [], kavel: [] };
console.log(`Start-up benchmark: ${RUNS} alternating runs, first paint and PSS after ${SETTLE_MS} ms`);
console.log("run  program  first paint (ms)  PSS (MiB)  processes");
for (let i = 1; i <= RUNS; i++) {
  const order = i % 2 ? ["bare", "kavel"] : ["kavel", "bare"];
  for (const name of order) {
    const r = await measure(name, name === "bare" ? bareBin : kavelBin);
    results[name].push(r);
    console.log(`${String(i).padStart(3)}  ${name.padEnd(7)}  ${r.paintMs.toFixed(0).padStart(16)}  ${r.pssMiB.toFixed(1).padStart(9)}  ${String(r.processes).padStart(9)}`);
  }
}
const summary = (name) => ({
  paint: median(results[name].map((r) => r.paintMs)),
  pss: median(results[name].map((r) => r.pssMiB)),
});
const bare = summary("bare");
const kavel = summary("kavel");
console.log(`median   bare   first paint ${bare.paint.toFixed(0)} ms, PSS ${bare.pss.toFixed(1)} MiB`);
console.log(`median   kavel  first paint ${kavel.paint.toFixed(0)} ms, PSS ${kavel.pss.toFixed(1)} MiB`);
console.log(`ratio    start ${(kavel.paint / bare.paint).toFixed(2)}x (goal 1.2x), PSS ${(kavel.pss / bare.pss).toFixed(2)}x (goal 1.3x)`);

// Shared harness of the end-to-end scripts: the simulated school, WebKitWebDriver driving the
// real `kavel` host through the W3C WebDriver protocol (plain fetch, no dependencies), page
// helpers, screenshots, and the collection of every log line for the secret checks.
//
// Environment: KAVEL_BIN (host), KAVEL_SIM_BIN (simulator), WEBKIT_WEBDRIVER (driver, default
// from PATH), KAVEL_ARTIFACTS (screenshots, default test-artifacts/), KAVEL_E2E_VERBOSE.
import { execFile, spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileText, filesUnder, scanTexts } from "./secretScan.mjs";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- results ---------------------------------------------------------------------------------

let passed = 0;
let failed = 0;
export function check(what, ok, detail) {
  if (ok) {
    passed++;
    console.log(`ok - ${what}`);
  } else {
    failed++;
    console.log(`FAILED - ${what}${detail === undefined ? "" : `: ${JSON.stringify(detail).slice(0, 2000)}`}`);
  }
}

/**
 * A tool of the tests that is not there: the machine is broken (scripts/setup.sh installs them
 * all), so the run fails and names it instead of passing with fewer checks.
 */
export function missingTool(name, detail) {
  check(`missing tool: ${name} (install it with scripts/setup.sh)`, false, detail);
  finish();
}

export function finish() {
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && passed > 0 ? 0 : 1);
}

/** Resolves once `child` has exited, or after 15 s should it hang. */
export function exited(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return Promise.race([new Promise((resolve) => child.once("exit", resolve)), sleep(15000)]);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

export async function waitFor(what, fn, timeoutMs = 20000) {
  if (process.env.KAVEL_E2E_VERBOSE) console.log(`# waiting for ${what}`);
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = String(e);
    }
    await sleep(150);
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

/** The driver is checked before anything starts, so a machine without it fails naming it. */
export function requireDriver() {
  const driverBin = process.env.WEBKIT_WEBDRIVER || "WebKitWebDriver";
  const probe = spawnSync(driverBin, ["--help"], { encoding: "utf8" });
  if (probe.error) missingTool("WebKitWebDriver", `${driverBin}: ${probe.error.code}`);
  return driverBin;
}

// ---- the environment of one test ---------------------------------------------------------------

/**
 * A private home (fresh "credentials.json", web data and configuration) for the host; the
 * credential store is the D-Bus session the script runs in (tests/secrets/run_with_keyring.sh).
 * `config` is written as the KAVEL_CONFIG override when given.
 */
export function makeEnv(name, config) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `kavel-${name}-`));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
    // The private session bus would otherwise start accessibility daemons for every window.
    NO_AT_BRIDGE: "1",
    GTK_A11Y: "none",
  };
  // The host never reaches (nor starts) the machine's speech daemon: its address is the run's
  // own. Nothing listens there unless the script asked for speech (startRun's `speech`), and
  // the page then speaks with the web view's engine.
  env.SPEECHD_ADDRESS = `unix_socket:${path.join(home, "speech", "run", "speechd.sock")}`;
  if (config) {
    const file = path.join(home, "kavel-config.json");
    fs.writeFileSync(file, JSON.stringify(config));
    env.KAVEL_CONFIG = file;
  }
  return {
    home,
    env,
    storeFile: path.join(home, "data", "com.kavel.app", "credentials.json"),
    cleanup: () => fs.rmSync(home, { recursive: true, force: true }),
  };
}

/** Name of the log source of the driver's output, which carries the host's and its web processes'. */
export const HOST_LOG = "host";

/** Every output line of the processes of the run, for the secret checks and failure reports. */
export class LogSink {
  constructor() {
    this.sources = new Map();
  }
  /**
   * Keeps the output of `child` under `name`. With `consoleSource`, the output carries the page
   * console lines the host writes under --automation ("<script>:<line>:<column>: CONSOLE LOG
   * ..."): the script positions are dropped, as they are no log content and a column number
   * could pass for a short code.
   */
  attach(name, child, { consoleSource = false } = {}) {
    this.sources.set(name, this.sources.get(name) ?? "");
    const append = (text) => this.sources.set(name, this.sources.get(name) + text);
    for (const stream of [child.stdout, child.stderr]) {
      if (!stream) continue;
      stream.setEncoding("utf8");
      if (!consoleSource) {
        stream.on("data", append);
        continue;
      }
      let partial = "";
      stream.on("data", (d) => {
        partial += d;
        const cut = partial.lastIndexOf("\n");
        if (cut < 0) return;
        append(partial.slice(0, cut + 1).replace(/^\S*:\d+:\d+: (?=CONSOLE )/gm, ""));
        partial = partial.slice(cut + 1);
      });
      stream.on("end", () => partial && append(partial));
    }
  }
  add(name, text) {
    this.sources.set(name, (this.sources.get(name) ?? "") + text + "\n");
  }
  text(name) {
    return this.sources.get(name) ?? "";
  }
  all() {
    return [...this.sources.values()].join("\n");
  }
  tail(name, n = 3000) {
    return this.text(name).slice(-n);
  }
  /**
   * The page console messages of the main window as the host wrote them to its output, from
   * its start (before a script can listen in the page), without the "CONSOLE LOG " prefix.
   */
  hostConsole() {
    return [...this.text(HOST_LOG).matchAll(/^CONSOLE [A-Z]+ (.*)$/gm)].map((m) => m[1]);
  }
}

/**
 * The common start of a script: the executables named by the environment (KAVEL_BIN, and
 * KAVEL_SIM_BIN unless `simulator` is false), the artifacts folder `name`, a private home, the
 * simulated school and the driver.
 */
export async function startRun(name, { simulator = true, config, speech = false } = {}) {
  const bin = process.env.KAVEL_BIN;
  const simBin = process.env.KAVEL_SIM_BIN;
  if (!bin || (simulator && !simBin)) throw new Error("KAVEL_BIN and KAVEL_SIM_BIN must name the executables");
  const driverBin = requireDriver();
  const artifacts = path.join(process.env.KAVEL_ARTIFACTS || path.resolve("test-artifacts"), name);
  const logs = new LogSink();
  const t = makeEnv(`${name}-e2e`, config);
  const sim = simulator ? await startSimulator(simBin, t.env, logs) : null;
  const voice = speech ? await startSpeechDaemon(t) : null;
  const driver = await startDriver(driverBin, t.env, logs);
  /**
   * Ends the run and the process: after a failure a screenshot and the end of every log; then
   * the window, the driver, the simulated school and the private home go.
   */
  const end = async (host, failure) => {
    if (failure) {
      if (host) await host.screenshot("failure");
      reportFailure(failure, logs);
    }
    if (host) await host.close();
    driver.process.kill("SIGTERM");
    sim?.process.kill("SIGTERM");
    voice?.process.kill("SIGTERM");
    await Promise.all([driver, sim, voice].map((p) => p && exited(p.process)));
    checkHomeAtEnd(t);
    t.cleanup();
    finish();
  };
  return { bin, artifacts, logs, t, sim, driver, speech: voice, options: { artifacts, logs }, end };
}

/**
 * The run's own Speech Dispatcher at the address the host is given (makeEnv): espeak-ng,
 * French by default, its sound written through ALSA's "file" output to `audioFile` instead of
 * a sound card. `audibleSamples()` counts the 16-bit samples written so far that are not
 * silence.
 */
export async function startSpeechDaemon(t) {
  const dir = path.join(t.home, "speech");
  const socket = t.env.SPEECHD_ADDRESS.slice("unix_socket:".length);
  const audioFile = path.join(dir, "audio.raw");
  for (const sub of ["run", "log", "conf/modules", "home"]) fs.mkdirSync(path.join(dir, sub), { recursive: true });
  fs.writeFileSync(
    path.join(dir, "conf", "speechd.conf"),
    [
      "LogLevel 2",
      'AudioOutputMethod "alsa"',
      'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"',
      "DefaultModule espeak-ng",
      'DefaultLanguage "fr"',
      "",
    ].join("\n"),
  );
  fs.writeFileSync(path.join(dir, "conf", "modules", "espeak-ng.conf"), "EspeakIndexing 1\n");
  fs.writeFileSync(
    path.join(dir, "home", ".asoundrc"),
    `pcm.!default { type file; slave.pcm "null"; file "${audioFile}"; format "raw" }\n`,
  );
  const env = { ...t.env, HOME: path.join(dir, "home"), XDG_RUNTIME_DIR: path.join(dir, "run") };
  delete env.SPEECHD_ADDRESS;
  const args = ["-s", "-t", "0", "-C", path.join(dir, "conf"), "-S", socket, "-P", path.join(dir, "run", "pid"), "-L", path.join(dir, "log")];
  // Its own output (every voice it lists, with microsecond stamps) stays out of the run's logs;
  // its log files are in the folder.
  const daemon = spawn("speech-dispatcher", args, { env, stdio: "ignore" });
  const started = new Promise((resolve, reject) => {
    daemon.once("error", (e) => reject(new Error(`speech-dispatcher cannot start (${e.code}); scripts/setup.sh installs it`)));
    daemon.once("spawn", resolve);
  });
  await started;
  await waitFor("the speech daemon's socket", () => fs.existsSync(socket));
  const audibleSamples = () => {
    if (!fs.existsSync(audioFile)) return 0;
    const bytes = fs.readFileSync(audioFile);
    let count = 0;
    for (let i = 0; i + 1 < bytes.length; i += 2) if (bytes[i] !== 0 || bytes[i + 1] !== 0) count++;
    return count;
  };
  return { process: daemon, audioFile, audibleSamples };
}

export async function startSimulator(simBin, env, logs) {
  const sim = spawn(simBin, ["--port", "0", "--verbose"], { env, stdio: ["ignore", "pipe", "pipe"] });
  logs.attach("simulator", sim);
  const line = await waitFor("the simulated school", async () => /listening 127\.0\.0\.1:(\d+)/.exec(logs.text("simulator")));
  return { process: sim, port: Number(line[1]), origin: `http://127.0.0.1:${line[1]}` };
}

/** The simulated school's request statistics (GET /__sim/stats). */
export async function simStats(sim) {
  const res = await fetch(`${sim.origin}/__sim/stats`, { signal: AbortSignal.timeout(10000) });
  if (!res.ok) throw new Error(`/__sim/stats: HTTP ${res.status}`);
  return res.json();
}

/**
 * Whether `token` is the reconnection token the simulated school now holds for the account on
 * that device, i.e. the last one it issued. The school answers with a digest, so that no token
 * crosses the wire again nor lands in a check's details.
 */
export async function isLatestSchoolToken(sim, { user, device }, token) {
  if (typeof token !== "string" || token === "" || !device) return false;
  const query = new URLSearchParams({ user, device });
  const res = await fetch(`${sim.origin}/__sim/token?${query}`, { signal: AbortSignal.timeout(10000) });
  if (!res.ok) return false;
  const { sha256 } = await res.json();
  return sha256 === createHash("sha256").update(token).digest("hex");
}

export async function startDriver(driverBin, env, logs) {
  const port = await freePort();
  const driver = spawn(driverBin, [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
  // The host is the driver's child: its stdout and stderr arrive here too, with the page
  // console lines it writes under --automation.
  logs.attach(HOST_LOG, driver, { consoleSource: true });
  const wd = webdriver(port);
  await waitFor("WebKitWebDriver", () => wd("GET", "/status").then(() => true));
  return { process: driver, wd };
}

function webdriver(port) {
  return async function wd(method, route, body) {
    const res = await fetch(`http://127.0.0.1:${port}${route}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(60000),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
}

// ---- one host window under automation ---------------------------------------------------------

/** One WebDriver session = one run of the host; `close` ends it (and the host). */
export class HostSession {
  constructor(wd, id, { artifacts, logs }) {
    this.wd = wd;
    this.id = id;
    this.artifacts = artifacts;
    this.logs = logs;
  }

  static async start(wd, bin, options) {
    const created = await wd("POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary: path.resolve(bin), args: ["--automation"] } },
      },
    });
    const s = new HostSession(wd, created.sessionId, options);
    s.mainHandle = await wd("GET", `/session/${s.id}/window`);
    return s;
  }

  route(suffix) {
    return `/session/${this.id}${suffix}`;
  }
  exec(script, args = []) {
    return this.wd("POST", this.route("/execute/sync"), { script, args });
  }
  execAsync(script, args = []) {
    return this.wd("POST", this.route("/execute/async"), { script, args });
  }
  url() {
    return this.wd("GET", this.route("/url"));
  }
  handles() {
    return this.wd("GET", this.route("/window/handles"));
  }
  switchTo(handle) {
    return this.wd("POST", this.route("/window"), { handle });
  }

  /** window.__KAVEL__.invoke in the current window: {ok, value} or {ok: false, error}. */
  invoke(command, args) {
    return this.execAsync(
      `const [command, args, done] = arguments;
       if (!window.__KAVEL__) { done({ ok: false, error: { name: "NoBridge", message: "no window.__KAVEL__" } }); return; }
       window.__KAVEL__.invoke(command, args).then(
         (value) => done({ ok: true, value }),
         (e) => done({ ok: false, error: { name: e.name, message: e.message, isError: e instanceof Error } }));`,
      [command, args],
    );
  }

  bodyText() {
    return this.exec("return document.body ? document.body.innerText : '';");
  }
  hasText(text) {
    return async () => (await this.bodyText()).includes(text);
  }
  waitText(text, timeoutMs) {
    return waitFor(`the text "${text}"`, this.hasText(text), timeoutMs);
  }
  async waitPath(pathname, timeoutMs = 30000) {
    return waitFor(`the page ${pathname}`, async () => new URL(await this.url()).pathname === pathname, timeoutMs);
  }

  /**
   * Clicks the first enabled button, link or menu item whose visible text is exactly `label`
   * (or whose accessible name is, with `byName`), waiting for it to appear.
   */
  async click(label, { byName = false, timeoutMs = 10000 } = {}) {
    await waitFor(`a control "${label}"`, () =>
      this.exec(
        `const [label, byName] = arguments;
         const el = [...document.querySelectorAll('button, a, [role=menuitem]')].find((b) =>
           !b.disabled && (byName ? (b.getAttribute('aria-label') === label || b.title === label) : b.innerText.trim() === label));
         if (!el) return false;
         el.click();
         return true;`,
        [label, byName],
      ),
      timeoutMs,
    );
  }

  /** Text typed with real key events (React sees them) into the element found by `css`. */
  async type(css, text) {
    const found = await waitFor(`the field ${css}`, () =>
      this.wd("POST", this.route("/element"), { using: "css selector", value: css }),
    );
    const element = Object.values(found)[0];
    await this.wd("POST", this.route(`/element/${element}/clear`), {}).catch(() => {});
    await this.wd("POST", this.route(`/element/${element}/value`), { text });
  }

  /** Digits on the on-screen pad, one click each. */
  async typeDigits(digits) {
    for (const d of digits) await this.click(d);
  }

  /**
   * The X display's contents (every window of the host) when ImageMagick's import is there:
   * WebKit's own screenshot of the shell pages can take a minute to come back.
   */
  async screenshot(name) {
    fs.mkdirSync(this.artifacts, { recursive: true });
    const file = path.join(this.artifacts, `${name}.png`);
    if (process.env.DISPLAY && fs.existsSync("/usr/bin/import")) {
      const r = spawnSync("/usr/bin/import", ["-window", "root", file], { timeout: 15000 });
      if (r.status === 0) return;
    }
    try {
      const shot = await this.wd("GET", this.route("/screenshot"));
      fs.writeFileSync(file, Buffer.from(shot, "base64"));
    } catch (e) {
      console.log(`(screenshot ${name} failed: ${e.message})`);
    }
  }

  /**
   * From now on, every console line of the current page is kept in the page; `collectConsole`
   * moves them into the log sink. A reload or restart loses the wrapper: call again.
   */
  captureConsole() {
    return this.exec(`if (!window.__e2eLines) {
        window.__e2eLines = [];
        for (const level of ["log", "info", "warn", "error", "debug"]) {
          const original = console[level].bind(console);
          console[level] = (...args) => {
            try {
              window.__e2eLines.push(args.map((a) => a instanceof Error ? a.name + ": " + a.message
                : typeof a === "string" ? a : JSON.stringify(a)).join(" "));
            } catch { window.__e2eLines.push("(unprintable)"); }
            original(...args);
          };
        }
      }
      return true;`);
  }
  async collectConsole() {
    const lines = await this.exec("const l = window.__e2eLines || []; window.__e2eLines = []; return l;").catch(() => []);
    for (const line of lines) this.logs.add("page console", line);
    return lines;
  }

  /** Ends the session (and the host): true, or the driver's error text. */
  async close() {
    await this.collectConsole();
    return this.wd("DELETE", this.route("")).then(
      () => true,
      (e) => String(e),
    );
  }
}

// ---- windows on the X display -------------------------------------------------------------------

/**
 * Whether a window titled exactly `title` is shown (mapped) on the X display the script runs
 * in, as xdotool sees it. A missing xdotool is an error, never a window not shown.
 */
export function windowShown(title) {
  const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  return new Promise((resolve, reject) => {
    execFile("xdotool", ["search", "--onlyvisible", "--name", `^${escaped}$`], { timeout: 10000 }, (error, stdout, stderr) => {
      // Status 1 without a word: no such window is shown. Anything else (no xdotool, no
      // display) is no answer.
      if (error && (error.code !== 1 || stderr.trim() !== "")) {
        reject(new Error(`xdotool search failed (scripts/setup.sh installs it): ${error.message}`));
        return;
      }
      resolve(stdout.trim() !== "");
    });
  });
}

/**
 * Looks for the window titled `title` on the display again and again until `stop()`, which
 * resolves to how many looks were made and how many saw it shown.
 */
export function watchWindowShown(title) {
  let running = true;
  let looks = 0;
  let seen = 0;
  // A failed look ends the watch; `stop()` then throws it.
  const ended = (async () => {
    while (running) {
      if (await windowShown(title)) seen++;
      looks++;
      await sleep(50);
    }
  })().then(
    () => null,
    (e) => e,
  );
  return {
    async stop() {
      running = false;
      const error = await ended;
      if (error) throw error;
      return { looks, seen };
    },
  };
}

// ---- secrets ---------------------------------------------------------------------------------

/**
 * None of the known secret values (secretScan.mjs finds each verbatim, percent-encoded, Base64 or
 * hexadecimal) may appear in any captured output (host, driver, simulator, page console) nor in
 * any file of the run's private home `t` (makeEnv: "credentials.json", the configuration, the
 * web view's local storage and caches). The values are kept on `t`, and the end of the run scans
 * the home again once the host is gone, as the web view writes its storage to disk late.
 * `keptUnder` ({secret name: folder of the home}) names the one place where the product keeps a
 * value by design (the browser build's session token in the browser's local storage); the value
 * is still looked for everywhere else.
 */
export function checkNoSecrets(secrets, logs, t, keptUnder = {}) {
  if (typeof t?.home !== "string") throw new TypeError("checkNoSecrets needs the run's private home (makeEnv's result)");
  const known = {};
  for (const [what, value] of Object.entries(secrets)) {
    if (value) known[what] = value;
    else check(`the ${what} is known for the secret checks`, false);
  }
  t.secrets = { ...t.secrets, ...known };
  t.keptUnder = { ...t.keptUnder, ...keptUnder };
  const hits = scanTexts(known, Object.fromEntries(logs.sources));
  for (const what of Object.keys(known)) {
    const mine = hits.filter((h) => h.secret === what);
    check(`no output of the run holds the ${what}`, mine.length === 0, mine);
  }
  checkHomeFiles(known, t, "");
}

/** Files of the private home that hold one of `secrets` (but where `t.keptUnder` expects it). */
function checkHomeFiles(secrets, t, when) {
  // The host may still be running: a database journal listed a moment ago can be gone when read.
  const readable = filesUnder(t.home).flatMap((f) => {
    try {
      return [[path.relative(t.home, f), fileText(f)]];
    } catch (e) {
      if (e.code === "ENOENT") return [];
      throw e;
    }
  });
  const files = Object.fromEntries(readable);
  const kept = (h) => t.keptUnder?.[h.secret] !== undefined && h.source.startsWith(t.keptUnder[h.secret] + path.sep);
  const hits = scanTexts(secrets, files).filter((h) => !kept(h));
  for (const what of Object.keys(secrets)) {
    const mine = hits.filter((h) => h.secret === what);
    check(`no file of the private home holds the ${what}${when}`, mine.length === 0, mine);
  }
}

/** The last scan of the private home, once the programs that write in it have ended. */
export function checkHomeAtEnd(t) {
  if (t.secrets) checkHomeFiles(t.secrets, t, " once the programs have ended");
}

/** A command line for the failure report. */
export function reportFailure(e, logs) {
  check("the end-to-end run completes", false, String(e && e.stack ? e.stack : e));
  for (const name of logs.sources.keys()) {
    console.log(`---- ${name} (end)`);
    console.log(logs.tail(name));
  }
}

// ---- flows of the login screen -----------------------------------------------------------------

/** From the address step: the address, then the password step's fields and "Se connecter". */
export async function passwordSignIn(host, pronoteUrl, username, password, shot) {
  await host.type('input[placeholder="UAI ou URL complète"]', pronoteUrl);
  await host.click("Se connecter");
  await host.waitText("Identifiants ENT ou Pronote");
  await host.type('input[autocomplete="username"]', username);
  await host.type('input[type="password"]', password);
  if (shot) await host.screenshot(shot);
  await host.click("Se connecter");
}

/** Clicks the first element matching `css` whose text contains `text`. */
export async function clickWhere(host, css, text, timeoutMs = 10000) {
  await waitFor(`${css} with "${text}"`, () =>
    host.exec(
      `const [css, text] = arguments;
       const el = [...document.querySelectorAll(css)].find((e) => e.innerText.includes(text) && !e.disabled);
       if (!el) return false;
       el.click();
       return true;`,
      [css, text],
    ),
    timeoutMs,
  );
}

/** Profiles and active id of "credentials.json" (an empty list when the file is missing). */
export function readStoredProfiles(storeFile) {
  if (!fs.existsSync(storeFile)) return { store: {}, profiles: [] };
  const store = JSON.parse(fs.readFileSync(storeFile, "utf8"));
  return { store, profiles: JSON.parse(store.kavel_profiles ?? "[]"), active: store.kavel_active_profile };
}

/**
 * The profile's reconnection token from the credential store (`token`), and whether it is the
 * one the simulated school issued last for the account on the profile's device (`latest`),
 * waiting a little for the core to save a token the school has just handed out.
 */
export async function keptToken(sim, { profileId, user, device }, timeoutMs = 10000) {
  let token = null;
  const latest = async () => {
    const r = keyringLookup({ account: profileId });
    token = r.ok ? r.value : null;
    return isLatestSchoolToken(sim, { user, device }, token);
  };
  const ok = await waitFor("the school's last token in the credential store", latest, timeoutMs).then(
    () => true,
    () => false,
  );
  return { token, latest: ok };
}

/**
 * After a token reconnection: the credential store must hold the token the school issued then,
 * not the one the reconnection spent (`tokens.first`); keeps it as `tokens.second`.
 */
export async function checkTokenRotated(sim, account, tokens) {
  const kept = await keptToken(sim, account);
  tokens.second = kept.token;
  check(
    "the credential store holds the token the school issued at reconnection, not the spent one",
    kept.latest && tokens.second !== tokens.first,
    { latest: kept.latest, sameAsFirst: tokens.second === tokens.first },
  );
}

/**
 * A reconnection token as the core keeps it in the credential store (the D-Bus session the
 * script runs in), read with secret-tool: the page has no way to read one. Same shape as an
 * invoke result, for the secret checks.
 */
export function keyringLookup({ account }) {
  const r = spawnSync("secret-tool", ["lookup", "account", account], { encoding: "utf8", timeout: 10000 });
  if (r.error || r.status !== 0) return { ok: true, value: null };
  return { ok: true, value: r.stdout === "" ? null : r.stdout };
}

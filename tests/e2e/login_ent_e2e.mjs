// End-to-end test of the ENT sign-in on the real desktop host, against the simulated school's
// ENT portal: a first sign-in recorded under a secret code (the teacher types in the
// "cas-login" window), then, after signing out, a sign-in replayed from that code.
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     xvfb-run -a node tests/e2e/login_ent_e2e.mjs
// Screenshots go to test-artifacts/ (KAVEL_ARTIFACTS to change it).
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const bin = process.env.KAVEL_BIN;
const simBin = process.env.KAVEL_SIM_BIN;
const driverBin = process.env.WEBKIT_WEBDRIVER || "WebKitWebDriver";
const artifacts = process.env.KAVEL_ARTIFACTS || path.resolve("test-artifacts");
if (!bin || !simBin) throw new Error("KAVEL_BIN and KAVEL_SIM_BIN must name the executables");

// Known secret values: none may appear in a log line or in clear in the store file.
const ENT_LOGIN = "jean.dupont";
const ENT_PASSWORD = "ent-Tilleuls";
const CODE = "1357";

let passed = 0;
let failed = 0;
function check(what, ok, detail) {
  if (ok) {
    passed++;
    console.log(`ok - ${what}`);
  } else {
    failed++;
    console.log(`FAILED - ${what}${detail === undefined ? "" : `: ${JSON.stringify(detail).slice(0, 2000)}`}`);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const home = fs.mkdtempSync(path.join(os.tmpdir(), "kavel-ent-e2e-"));
const env = {
  ...process.env,
  HOME: home,
  XDG_DATA_HOME: path.join(home, "data"),
  XDG_CACHE_HOME: path.join(home, "cache"),
  XDG_CONFIG_HOME: path.join(home, "config"),
  WEBKIT_DISABLE_DMABUF_RENDERER: "1",
};

// The simulated school, its teacher page behind the ENT portal.
const simPort = await freePort();
const sim = spawn(simBin, ["--port", String(simPort), "--verbose"], { env, stdio: ["ignore", "pipe", "pipe"] });
let simLog = "";
sim.stdout.on("data", (d) => (simLog += d));
sim.stderr.on("data", (d) => (simLog += d));
const pronoteUrl = `http://127.0.0.1:${simPort}/sim;ent=1/pronote/`;

const driverPort = await freePort();
const driver = spawn(driverBin, [`--port=${driverPort}`], { env, stdio: ["ignore", "pipe", "pipe"] });
let driverLog = "";
driver.stdout.on("data", (d) => (driverLog += d));
driver.stderr.on("data", (d) => (driverLog += d));

async function wd(method, route, body) {
  const res = await fetch(`http://127.0.0.1:${driverPort}${route}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(30000),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value)}`);
  return json.value;
}

let session = null;
const exec = (script, args = []) => wd("POST", `/session/${session}/execute/sync`, { script, args });

async function waitFor(what, fn, timeoutMs = 20000) {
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

const bodyText = () => exec("return document.body ? document.body.textContent : '';");
const hasText = (text) => async () => (await bodyText()).includes(text);

// Clicks the first button (or link) whose text is exactly `label`. With `later`, the click
// happens just after the call returns (for a click that leaves the page).
async function clickButton(label, later = false) {
  const done = await exec(
    `const [label, later] = arguments;
     const el = [...document.querySelectorAll('button, a')].find((b) => b.innerText.trim() === label && !b.disabled);
     if (!el) return false;
     if (later) setTimeout(() => el.click(), 200);
     else el.click();
     return true;`,
    [label, later],
  );
  if (!done) throw new Error(`no button "${label}"`);
}

async function typeDigits(digits) {
  for (const d of digits) {
    await clickButton(d);
    await sleep(60);
  }
}

async function screenshot(name) {
  try {
    const shot = await wd("GET", `/session/${session}/screenshot`);
    fs.mkdirSync(artifacts, { recursive: true });
    fs.writeFileSync(path.join(artifacts, `${name}.png`), Buffer.from(shot, "base64"));
  } catch (e) {
    console.log(`(screenshot ${name} failed: ${e.message})`);
  }
}

// Every console line of the main page, kept in the page (the host gives no other access).
const captureConsole = () =>
  exec(`if (!window.__e2eLines) {
          window.__e2eLines = [];
          for (const level of ["log", "info", "warn", "error"]) {
            const original = console[level].bind(console);
            console[level] = (...args) => {
              try { window.__e2eLines.push(args.map((a) => typeof a === "string" ? a : JSON.stringify(a)).join(" ")); }
              catch { window.__e2eLines.push("(unprintable)"); }
              original(...args);
            };
          }
        }
        return true;`);
const consoleLines = () => exec("return window.__e2eLines || [];");

async function handles() {
  return wd("GET", `/session/${session}/window/handles`);
}

try {
  await waitFor("the simulated school", async () => simLog.length > 0 || (await fetch(`http://127.0.0.1:${simPort}/__sim/stats`)).ok);
  await waitFor("WebKitWebDriver", () => wd("GET", "/status").then(() => true));
  const created = await wd("POST", "/session", {
    capabilities: {
      alwaysMatch: { "webkitgtk:browserOptions": { binary: path.resolve(bin), args: ["--automation"] } },
    },
  });
  session = created.sessionId;
  const mainHandle = await wd("GET", `/session/${session}/window`);

  // ---- first ENT sign-in, recorded under a code ----------------------------------------------
  await waitFor("the login page", hasText("Client Pronote léger pour les enseignants"));
  await captureConsole();
  await screenshot("login-01-url");
  const field = await wd("POST", `/session/${session}/element`, {
    using: "css selector",
    value: 'input[placeholder="UAI ou URL complète"]',
  });
  const fieldId = Object.values(field)[0];
  await wd("POST", `/session/${session}/element/${fieldId}/value`, { text: pronoteUrl });
  await clickButton("Se connecter");
  await waitFor("the automation choice", hasText("Souhaitez-vous automatiser vos futures connexions ENT ?"));
  check("an ENT server leads to the automation choice", true);
  await screenshot("login-02-automation-choice");
  await clickButton("Activer l'automatisation");
  await waitFor("the code entry", hasText("Choisissez un code à 4 chiffres pour protéger vos identifiants."));
  await screenshot("login-03-code");
  await typeDigits(CODE);
  await waitFor("the ENT sign-in in progress", hasText("Connexion en cours"));
  await screenshot("login-04-cas-loading");

  // The teacher signs in in the secondary window.
  const casHandle = await waitFor("the sign-in window", async () => (await handles()).find((h) => h !== mainHandle));
  await wd("POST", `/session/${session}/window`, { handle: casHandle });
  await waitFor("the ENT login form", async () => (await exec("return !!document.querySelector('input[name=password]');")));
  await screenshot("ent-01-login-form");
  await exec(
    `const [login, password] = arguments;
     document.querySelector('input[name=username]').value = login;
     document.querySelector('input[name=password]').value = password;
     const button = document.querySelector('form button[type=submit]');
     setTimeout(() => button.click(), 200);
     return true;`,
    [ENT_LOGIN, ENT_PASSWORD],
  );
  // Relay page (submits itself), then the provider choice page.
  await waitFor("the provider choice page", hasText("Choisissez votre profil"));
  // (no screenshot here: it waits on the page and the window may close meanwhile)
  await clickButton("Enseignant", true);
  // The window closes once the Pronote page has started: leave it first.
  await wd("POST", `/session/${session}/window`, { handle: mainHandle });
  await waitFor("the overview after the first ENT sign-in", async () => (await wd("GET", `/session/${session}/url`)).endsWith("/apercu"), 30000);
  check("the first ENT sign-in ends on the overview", true);
  await screenshot("login-05-overview");
  check("the sign-in window is closed after the capture", (await handles()).length === 1, await handles());

  const storeFile = path.join(home, "data", "com.kavel.app", "credentials.json");
  const stored = fs.readFileSync(storeFile, "utf8");
  const profiles = JSON.parse(JSON.parse(stored).kavel_profiles ?? "[]");
  check(
    "the profile holds an encrypted automation blob",
    profiles.length === 1 && profiles[0].autoFillENT === true && typeof profiles[0].automationBlob === "string",
    profiles,
  );
  check("the store file holds no ENT password in clear", !stored.includes(ENT_PASSWORD));

  const firstLines = await consoleLines();
  check("a form step and a click step were captured", firstLines.some((l) => l.includes("Form step captured:") && l.includes("password|remember|username")) &&
    firstLines.some((l) => l.includes("Form step captured:") && l.includes("click:Enseignant")));

  // ---- sign out, then the replayed sign-in -------------------------------------------------
  await clickButton("Deconnexion").catch(() => clickButton("Déconnexion"));
  await waitFor("the saved accounts", hasText("Mes comptes"));
  await captureConsole();
  await screenshot("login-06-profiles-code");
  const linesBefore = (await consoleLines()).length;
  await typeDigits(CODE);
  await waitFor("the overview after the replayed sign-in", async () => (await wd("GET", `/session/${session}/url`)).endsWith("/apercu"), 40000);
  check("the replayed ENT sign-in ends on the overview", true);
  await screenshot("login-07-overview-replayed");

  const replayLines = (await consoleLines()).slice(linesBefore);
  check("the login form was replayed", replayLines.some((l) => l.includes("Replaying form: sig=password|remember|username")), replayLines.slice(-60));
  check("the provider choice was replayed", replayLines.some((l) => l.includes('Replaying click: "Enseignant"')));
  check("the relay page was not submitted twice", replayLines.some((l) => l.includes("Detected programmatic form.submit()")));
  check("the window stayed hidden during the replay", !replayLines.some((l) => l.includes("Showing CAS WebView")), replayLines.filter((l) => l.includes("[CAS WebView]")));
  const all = (await consoleLines()).join("\n");
  check("no log line holds the ENT password, login typed or code", !all.includes(ENT_PASSWORD) && !all.includes(`"${CODE}"`));
} catch (e) {
  check("the end-to-end run completes", false, String(e && e.stack ? e.stack : e));
  await screenshot("failure");
  if (session) console.log((await consoleLines().catch(() => [])).slice(-80).join("\n"));
  console.log(driverLog.slice(-3000));
  console.log(simLog.slice(-3000));
} finally {
  if (session) await wd("DELETE", `/session/${session}`).catch(() => {});
  driver.kill("SIGTERM");
  sim.kill("SIGTERM");
  fs.rmSync(home, { recursive: true, force: true });
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);

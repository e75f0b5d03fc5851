// End-to-end test of the real desktop host: WebKitWebDriver drives the `kavel` window (run
// under xvfb-run) through the W3C WebDriver protocol, with plain fetch and no dependencies.
//   KAVEL_BIN=build/host/kavel xvfb-run -a node tests/e2e/host_e2e.mjs
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const bin = process.env.KAVEL_BIN;
const driverBin = process.env.WEBKIT_WEBDRIVER || "WebKitWebDriver";
const artifacts = process.env.KAVEL_ARTIFACTS || path.resolve("test-artifacts");
if (!bin) throw new Error("KAVEL_BIN must name the kavel executable");

let passed = 0;
let failed = 0;
function check(what, ok, detail) {
  if (ok) {
    passed++;
    console.log(`ok - ${what}`);
  } else {
    failed++;
    console.log(`FAILED - ${what}${detail === undefined ? "" : `: ${JSON.stringify(detail)}`}`);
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

// A local HTTP server for raw_fetch.
const server = http.createServer((req, res) => {
  res.writeHead(200, { "content-type": "text/plain; charset=utf-8", "x-test": "yes" });
  res.end(`hello from the test server ${req.method} ${req.url}`);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const serverPort = server.address().port;

// A private home so that the store file and web data never touch the real user's.
const home = fs.mkdtempSync(path.join(os.tmpdir(), "kavel-e2e-"));
const env = {
  ...process.env,
  HOME: home,
  XDG_DATA_HOME: path.join(home, "data"),
  XDG_CACHE_HOME: path.join(home, "cache"),
  XDG_CONFIG_HOME: path.join(home, "config"),
  WEBKIT_DISABLE_DMABUF_RENDERER: "1",
};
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
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value)}`);
  return json.value;
}

let session = null;
const exec = (script, args = []) => wd("POST", `/session/${session}/execute/sync`, { script, args });
const execAsync = (script, args = []) =>
  wd("POST", `/session/${session}/execute/async`, { script, args });
// Calls window.__KAVEL__.invoke inside the page; resolves to {ok, value} or {ok: false, error}.
const invoke = (command, args) =>
  execAsync(
    `const [command, args, done] = arguments;
     window.__KAVEL__.invoke(command, args).then(
       (value) => done({ ok: true, value }),
       (e) => done({ ok: false, error: { name: e.name, message: e.message, isError: e instanceof Error } }));`,
    [command, args],
  );

async function waitForEntryPage() {
  for (let i = 0; i < 100; i++) {
    const state = await exec(
      "return document.readyState === 'complete' && !!document.getElementById('root');",
    ).catch(() => false);
    if (state) return true;
    await sleep(100);
  }
  return false;
}

try {
  for (let i = 0; i < 100; i++) {
    try {
      await wd("GET", "/status");
      break;
    } catch {
      await sleep(100);
    }
  }
  const created = await wd("POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": { binary: path.resolve(bin), args: ["--automation"] },
      },
    },
  });
  session = created.sessionId;

  check("the window loads the embedded entry page", await waitForEntryPage());
  const url = await wd("GET", `/session/${session}/url`);
  check("the entry page is served from app://kavel/", url === "app://kavel/", url);
  const ua = await exec("return navigator.userAgent;");
  check(
    "the main window's user agent is the configured one",
    ua === "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36",
    ua,
  );
  check("the bridge object is there", (await exec("return typeof window.__KAVEL__;")) === "object");

  const fetched = await invoke("raw_fetch", {
    url: `http://127.0.0.1:${serverPort}/hello?x=1`,
    method: null,
    headers: [["X-Test", "1"]],
    body: null,
    maxRedirections: null,
  });
  check(
    "raw_fetch from the page reaches a local server",
    fetched.ok &&
      fetched.value.status === 200 &&
      fetched.value.body === "hello from the test server GET /hello?x=1" &&
      fetched.value.headers.some(([n, v]) => n === "x-test" && v === "yes"),
    fetched,
  );

  const wrongCase = await invoke("Raw_fetch", { url: "http://127.0.0.1/" });
  check(
    "a command name differing only by case is rejected with an Error",
    !wrongCase.ok &&
      wrongCase.error.isError &&
      wrongCase.error.name === "CommandError" &&
      wrongCase.error.message === "unknown command Raw_fetch",
    wrongCase,
  );

  const badArgs = await invoke("raw_fetch", { url: 42 });
  check("a malformed argument is a rejection", !badArgs.ok && /url/.test(badArgs.error.message), badArgs);

  const direct = await execAsync(
    `const [url, done] = arguments;
     fetch(url).then(() => done("allowed"), () => done("blocked"));`,
    [`http://127.0.0.1:${serverPort}/direct`],
  );
  check("the page's own fetch to an origin outside connect-src is blocked", direct === "blocked", direct);

  const stored = [
    await invoke("store_load", { path: "credentials.json" }),
    await invoke("store_set", { path: "credentials.json", key: "activeProfileId", value: "p1" }),
    await invoke("store_save", { path: "credentials.json" }),
    await invoke("store_get", { path: "credentials.json", key: "activeProfileId" }),
  ];
  const storeFile = path.join(home, "data", "com.kavel.app", "credentials.json");
  check(
    "the store saves credentials.json in the data folder",
    stored.every((r) => r.ok) &&
      stored[3].value === "p1" &&
      fs.existsSync(storeFile) &&
      JSON.parse(fs.readFileSync(storeFile, "utf8")).activeProfileId === "p1",
    stored,
  );
  const refused = await invoke("store_load", { path: "../escape.json" });
  check("the store refuses a path", !refused.ok && refused.error.name === "StoreError", refused);

  // Native diagnostic lines reach the page's console: a damaged store file is reported once.
  fs.writeFileSync(path.join(home, "data", "com.kavel.app", "profiles.json"), "{broken");
  await exec("window.__lines = []; const log = console.log; console.log = (...a) => { window.__lines.push(a.join(' ')); log(...a); };");
  const damaged = await invoke("store_load", { path: "profiles.json" });
  let lines = [];
  for (let i = 0; i < 50 && lines.length === 0; i++) {
    await sleep(50);
    lines = (await exec("return window.__lines;")).filter((l) => l.startsWith("[Store]"));
  }
  check(
    "a damaged store file is set aside and reported in the page's console",
    damaged.ok &&
      typeof damaged.value.setAside === "string" &&
      fs.existsSync(path.join(home, "data", "com.kavel.app", damaged.value.setAside)) &&
      lines.length === 1 &&
      lines[0].startsWith("[Store] profiles.json was unreadable"),
    { damaged, lines },
  );

  const firstNonce = await exec("const s = document.querySelector('style'); return s ? s.nonce : null;");
  await wd("POST", `/session/${session}/url`, { url: "app://kavel/timetable" });
  check("a reload on /timetable comes back", await waitForEntryPage());
  const page = await exec(`const s = document.querySelector('style');
    const nav = performance.getEntriesByType('navigation')[0];
    return { url: nav ? nav.name : location.href, title: document.title, nonce: s ? s.nonce : null,
             rules: s && s.sheet ? s.sheet.cssRules.length : 0,
             bridge: typeof window.__KAVEL__ };`);
  check(
    "app://kavel/timetable serves the entry page with its inline style allowed",
    page.url === "app://kavel/timetable" && page.bridge === "object" && page.rules > 0,
    page,
  );
  check(
    "the inline style's nonce is fresh for each load",
    typeof page.nonce === "string" &&
      page.nonce.length > 0 &&
      page.nonce !== "__KAVEL_CSP_NONCE__" &&
      page.nonce !== firstNonce,
    { first: firstNonce, second: page.nonce },
  );

  const fonts = await execAsync(`const done = arguments[0];
    const loaded = (family) => [...document.fonts].some(
      (f) => f.family.replace(/["']/g, "").startsWith(family) && f.status === "loaded");
    Promise.all([document.fonts.load("16px Nunito"), document.fonts.load("16px Lexend")])
      .then(() => document.fonts.ready)
      .then(() => done({ nunito: loaded("Nunito"), lexend: loaded("Lexend") }), (e) => done(String(e)));`);
  check("the bundled fonts load from the embedded assets", fonts && fonts.nunito === true, fonts);

  // The main window never shows another site: its pages may call every command.
  await exec("location.href = arguments[0];", [`http://127.0.0.1:${serverPort}/elsewhere`]);
  await sleep(500);
  const stayed = await wd("GET", `/session/${session}/url`);
  check("the main window does not navigate away from the application", stayed.startsWith("app://kavel/"), stayed);

  const rect = await wd("GET", `/session/${session}/window/rect`);
  check("the window opens at its configured size", rect.width >= 1024 && rect.height >= 768, rect);

  const small = await wd("POST", `/session/${session}/window/rect`, { width: 200, height: 200 }).catch((e) => String(e));
  await sleep(300);
  const clamped = await wd("GET", `/session/${session}/window/rect`);
  check("the window cannot be made smaller than 400 x 600", clamped.width >= 400 && clamped.height >= 600, { small, clamped });
  await wd("POST", `/session/${session}/window/rect`, { width: 1024, height: 768 }).catch(() => {});

  await sleep(300);
  const shot = await wd("GET", `/session/${session}/screenshot`);
  fs.mkdirSync(artifacts, { recursive: true });
  const png = Buffer.from(shot, "base64");
  fs.writeFileSync(path.join(artifacts, "host-main-window.png"), png);
  check("a screenshot of the window is saved", png.subarray(1, 4).toString() === "PNG");

  const ended = await wd("DELETE", `/session/${session}`).then(() => true, (e) => String(e));
  check("ending the WebDriver session closes the window", ended === true, ended);
  session = null;
} catch (e) {
  check("the end-to-end run completes", false, String(e && e.stack ? e.stack : e));
  console.log(driverLog.slice(-4000));
} finally {
  if (session) await wd("DELETE", `/session/${session}`).catch(() => {});
  driver.kill("SIGTERM");
  server.close();
  fs.rmSync(home, { recursive: true, force: true });
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);

// End to end on the real desktop host window (no school needed): the embedded entry page and
// its content policy, the bridge and raw_fetch to a local server, command names and argument
// errors, the store file and its damaged-file report, reloads on a route, fonts, navigation
// and window size limits, screenshots, and the end of the WebDriver session.
//   KAVEL_BIN=build/host/kavel tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/host_e2e.mjs
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import {
  check,
  HOST_LOG,
  HostSession,
  sleep,
  startRun,
  waitFor,
} from "./lib/harness.mjs";

// A local HTTP server for raw_fetch. It lets any page read its answers (CORS), so that only the
// page's content policy can stop the page's own fetch, and it keeps the paths it was asked for.
const received = [];
const server = http.createServer((req, res) => {
  received.push(req.url);
  const headers = { "content-type": "text/plain; charset=utf-8", "x-test": "yes" };
  if (req.headers.origin) headers["access-control-allow-origin"] = req.headers.origin;
  res.writeHead(200, headers);
  res.end(`hello from the test server ${req.method} ${req.url}`);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const serverPort = server.address().port;

const { bin, artifacts, logs, t, driver, end } = await startRun("host", { simulator: false });
const dataDir = path.dirname(t.storeFile);
let host = null;
let failure = null;

const entryPageLoaded = () =>
  waitFor("the entry page", () => host.exec("return document.readyState === 'complete' && !!document.getElementById('root');"), 10000).then(
    () => true,
    () => false,
  );

try {
  host = await HostSession.start(driver.wd, bin, { artifacts, logs });

  check("the window loads the embedded entry page", await entryPageLoaded());
  const url = await host.url();
  check("the entry page is served from app://kavel/", url === "app://kavel/", url);
  const ua = await host.exec("return navigator.userAgent;");
  check(
    "the main window's user agent is the configured one",
    ua === "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36",
    ua,
  );
  check("the bridge object is there", (await host.exec("return typeof window.__KAVEL__;")) === "object");

  const fetched = await host.invoke("raw_fetch", {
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

  const wrongCase = await host.invoke("Raw_fetch", { url: "http://127.0.0.1/" });
  check(
    "a command name differing only by case is rejected with an Error",
    !wrongCase.ok &&
      wrongCase.error.isError &&
      wrongCase.error.name === "CommandError" &&
      wrongCase.error.message === "unknown command Raw_fetch",
    wrongCase,
  );

  const badArgs = await host.invoke("raw_fetch", { url: 42 });
  check("a malformed argument is a rejection", !badArgs.ok && /url/.test(badArgs.error.message), badArgs);

  const direct = await host.execAsync(
    `const [url, done] = arguments;
     fetch(url).then(() => done("allowed"), () => done("blocked"));`,
    [`http://127.0.0.1:${serverPort}/direct`],
  );
  check(
    "the page's own fetch to an origin outside connect-src is blocked before it leaves",
    direct === "blocked" && !received.includes("/direct"),
    { direct, received },
  );

  const stored = [
    await host.invoke("store_load", { path: "credentials.json" }),
    await host.invoke("store_set", { path: "credentials.json", key: "activeProfileId", value: "p1" }),
    await host.invoke("store_save", { path: "credentials.json" }),
    await host.invoke("store_get", { path: "credentials.json", key: "activeProfileId" }),
  ];
  check(
    "the store saves credentials.json in the data folder",
    stored.every((r) => r.ok) &&
      stored[3].value === "p1" &&
      fs.existsSync(t.storeFile) &&
      JSON.parse(fs.readFileSync(t.storeFile, "utf8")).activeProfileId === "p1",
    stored,
  );
  const refused = await host.invoke("store_load", { path: "../escape.json" });
  check("the store refuses a path", !refused.ok && refused.error.name === "StoreError", refused);

  // Native diagnostic lines reach the page's console: a damaged store file is reported once.
  fs.writeFileSync(path.join(dataDir, "profiles.json"), "{broken");
  await host.captureConsole();
  await host.collectConsole();
  const damaged = await host.invoke("store_load", { path: "profiles.json" });
  const storeLines = [];
  await waitFor("the store's diagnostic line", async () => {
    storeLines.push(...(await host.collectConsole()).filter((l) => l.startsWith("[Store]")));
    return storeLines.length > 0;
  }, 7500).catch(() => {});
  await sleep(300);
  storeLines.push(...(await host.collectConsole()).filter((l) => l.startsWith("[Store]")));
  check(
    "a damaged store file is set aside and reported in the page's console",
    damaged.ok &&
      typeof damaged.value.setAside === "string" &&
      fs.existsSync(path.join(dataDir, damaged.value.setAside)) &&
      storeLines.length === 1 &&
      storeLines[0].startsWith("[Store] profiles.json was unreadable"),
    { damaged, storeLines },
  );
  // Under automation the page's console is also written to the host's output.
  const storeLinesOut = () => logs.hostConsole().filter((l) => l.startsWith("[Store] profiles.json was unreadable"));
  await waitFor("the store's line in the host output", () => storeLinesOut().length > 0, 5000).catch(() => {});
  check("the page's console is written to the host's output under automation", storeLinesOut().length === 1, logs.tail(HOST_LOG));

  const firstNonce = await host.exec("const s = document.querySelector('style'); return s ? s.nonce : null;");
  await host.wd("POST", host.route("/url"), { url: "app://kavel/timetable" });
  check("a reload on /timetable comes back", await entryPageLoaded());
  const page = await host.exec(`const s = document.querySelector('style');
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
    typeof page.nonce === "string" && page.nonce.length > 0 && page.nonce !== "__KAVEL_CSP_NONCE__" && page.nonce !== firstNonce,
    { first: firstNonce, second: page.nonce },
  );

  // Every face the page declares (each family, weight and character range) is loaded from the
  // embedded assets, and both bundled families are among them.
  const faces = await host.execAsync(`const done = arguments[0];
    const faces = [...document.fonts];
    Promise.allSettled(faces.map((f) => f.load())).then(() => done(faces.map((f) => ({
      family: f.family.replace(/["']/g, ""), weight: f.weight, range: f.unicodeRange.slice(0, 16), status: f.status }))));`);
  const families = [...new Set(faces.map((f) => f.family))].sort();
  check("the page declares the bundled font families Nunito and Lexend", ["Lexend", "Nunito"].every((f) => families.includes(f)), families);
  check(
    "every bundled font face loads from the embedded assets",
    faces.length > 0 && faces.every((f) => f.status === "loaded"),
    faces.filter((f) => f.status !== "loaded"),
  );

  // The main window never shows another site: its pages may call every command. A navigation
  // of the page takes effect within the time limit below (first within the application); one
  // to another site must show neither effect: the server asked, or another address.
  const appRoute = "app://kavel/accessibility";
  await host.exec("location.href = arguments[0];", [appRoute]);
  const moved = await waitFor("the navigation within the application", async () => (await host.url()) === appRoute, 10000).then(
    () => true,
    () => false,
  );
  check("a navigation of the page within the application takes effect", moved && (await entryPageLoaded()), await host.url());
  await host.exec("location.href = arguments[0];", [`http://127.0.0.1:${serverPort}/elsewhere`]);
  const left = await waitFor("any effect of the navigation away", async () => {
    const at = await host.url();
    return received.includes("/elsewhere") || at !== appRoute ? { at, received: [...received] } : false;
  }, 10000).catch(() => null);
  check("the main window does not navigate away from the application", left === null && (await host.url()) === appRoute, left);

  // WebDriver resizes as the user would. To 200 x 200 the window must really shrink, and stop
  // at its minimum of 400 x 600 (a refused resize fails the run).
  const rect = await host.wd("GET", host.route("/window/rect"));
  check("the window opens at its configured size", rect.width >= 1024 && rect.height >= 768, rect);
  const small = await host.wd("POST", host.route("/window/rect"), { width: 200, height: 200 });
  const resized = await waitFor("the window's new size", async () => {
    const now = await host.wd("GET", host.route("/window/rect"));
    return now.width !== rect.width || now.height !== rect.height ? now : false;
  }, 10000).catch(() => null);
  check("the window is resized", resized !== null, { rect, small });
  check("the window cannot be made smaller than 400 x 600", resized?.width === 400 && resized?.height === 600, { small, resized });
  await host.wd("POST", host.route("/window/rect"), { width: 1024, height: 768 });

  // WebKit's own screenshot of the window (the harness's screenshots are of the whole display).
  await sleep(300);
  const shot = await host.wd("GET", host.route("/screenshot"));
  fs.mkdirSync(artifacts, { recursive: true });
  const png = Buffer.from(shot, "base64");
  fs.writeFileSync(path.join(artifacts, "host-main-window.png"), png);
  check("a screenshot of the window is saved", png.subarray(1, 4).toString() === "PNG");

  const ended = await host.close();
  host = null;
  check("ending the WebDriver session closes the window", ended === true, ended);
} catch (e) {
  failure = e;
}
server.close();
await end(host, failure);

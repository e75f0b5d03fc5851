// Harness of the browser journeys: the simulated school, `kavel-web` serving the browser build
// on a random port, and Debian's chromium driven by playwright-core (never a downloaded
// browser). Results, waits, the log sink and the secret checks are those of the desktop
// journeys (tests/e2e/lib/harness.mjs).
//
// Environment: KAVEL_WEB_BIN (kavel-web), KAVEL_SIM_BIN (simulator), CHROMIUM (default
// /usr/bin/chromium), KAVEL_ARTIFACTS (screenshots, default test-artifacts/), KAVEL_E2E_VERBOSE.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { check, checkHomeAtEnd, exited, finish, LogSink, makeEnv, missingTool, reportFailure, startSimulator, waitFor } from "../../e2e/lib/harness.mjs";

export { check, checkNoSecrets, sleep, waitFor } from "../../e2e/lib/harness.mjs";

/** The browser's profile in the private home, and its local storage (a folder of the home). */
const PROFILE = "chromium-profile";
export const BROWSER_LOCAL_STORAGE = path.join(PROFILE, "Default", "Local Storage");

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const modules = path.join(repo, "frontend", "node_modules");

/** playwright-core from the front end's dependencies; a missing install or browser fails the run. */
async function loadChromium() {
  const executablePath = process.env.CHROMIUM || "/usr/bin/chromium";
  if (!fs.existsSync(executablePath)) missingTool("chromium", `${executablePath} is missing`);
  const entry = path.join(modules, "playwright-core", "index.mjs");
  if (!fs.existsSync(entry)) missingTool("playwright-core", `${entry} is missing (npm ci)`);
  const { chromium } = await import(entry);
  return { chromium, executablePath };
}

/** The source of axe-core, run in the page through the driver (the page's policy allows no inline script). */
export function axeSource() {
  const file = path.join(modules, "axe-core", "axe.min.js");
  return fs.existsSync(file) ? fs.readFileSync(file, "utf8") : null;
}

/** kavel-web on a random port of 127.0.0.1 (run in `cwd`); resolves once it prints the address to open. */
export async function startWeb(webBin, env, logs, cwd, extraArgs = []) {
  // In the run's private folder: what the service writes (the labels file) goes with it.
  const web = spawn(webBin, ["--port", "0", ...extraArgs], { cwd, env, stdio: ["ignore", "pipe", "pipe"] });
  logs.attach("kavel-web", web);
  const line = await waitFor("kavel-web's address", async () => /(http:\/\/127\.0\.0\.1:\d+)\//.exec(logs.text("kavel-web")));
  return { process: web, origin: line[1] };
}

/**
 * The common start of a browser journey: the artifacts folder `name`, a private home, the
 * simulated school, kavel-web and a headless chromium with one page at `width` x `height`.
 */
export async function startBrowserRun(name, { width = 1280, height = 860 } = {}) {
  const webBin = process.env.KAVEL_WEB_BIN && path.resolve(process.env.KAVEL_WEB_BIN);
  const simBin = process.env.KAVEL_SIM_BIN;
  if (!webBin || !simBin) throw new Error("KAVEL_WEB_BIN and KAVEL_SIM_BIN must name the executables");
  const { chromium, executablePath } = await loadChromium();
  const artifacts = path.join(process.env.KAVEL_ARTIFACTS || path.resolve("test-artifacts"), name);
  fs.rmSync(artifacts, { recursive: true, force: true });
  const logs = new LogSink();
  const t = makeEnv(`${name}-browser`);
  const sim = await startSimulator(simBin, t.env, logs);
  const web = await startWeb(webBin, t.env, logs, t.home);
  // The browser's profile (local storage, cookies, caches) is in the private home, where the
  // secret checks look for what the page kept.
  const context = await chromium.launchPersistentContext(path.join(t.home, PROFILE), {
    executablePath,
    headless: true,
    // The tests run as root in CI, where chromium's sandbox cannot start.
    args: ["--no-sandbox", "--disable-dev-shm-usage", "--lang=fr-FR"],
    env: { ...t.env, TZ: process.env.TZ ?? "Europe/Paris" },
    viewport: { width, height },
    locale: "fr-FR",
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.setDefaultTimeout(30000);
  const session = new BrowserSession(page, web.origin, { artifacts, logs });

  const end = async (failure) => {
    if (failure) {
      await session.screenshot("failure");
      reportFailure(failure, logs);
    }
    await context.close().catch(() => {});
    web.process.kill("SIGTERM");
    sim.process.kill("SIGTERM");
    await Promise.all([exited(web.process), exited(sim.process)]);
    checkHomeAtEnd(t);
    t.cleanup();
    finish();
  };
  return { sim, web, context, page, session, logs, t, artifacts, end };
}

/** One browser page on kavel-web's origin, with the helpers of the journeys. */
export class BrowserSession {
  constructor(page, origin, { artifacts, logs }) {
    this.page = page;
    this.origin = origin;
    this.artifacts = artifacts;
    this.logs = logs;
    this.policyViolations = [];
    page.on("console", (m) => {
      logs.add("page console", `${m.type()}: ${m.text()}`);
      if (/Content Security Policy/i.test(m.text())) this.policyViolations.push(`${new URL(page.url()).pathname}: ${m.text()}`);
    });
    page.on("pageerror", (e) => logs.add("page console", `pageerror: ${e.message}`));
  }

  /** Loads an address of the application from the server (a full page load). */
  async open(pathAndQuery = "/") {
    return this.page.goto(this.origin + pathAndQuery, { waitUntil: "domcontentloaded" });
  }

  /** Opens an address of the application the way its own links do (no page reload). */
  async goTo(pathAndQuery) {
    await this.page.evaluate((p) => {
      history.pushState({}, "", p);
      dispatchEvent(new PopStateEvent("popstate", { state: {} }));
    }, pathAndQuery);
    await this.waitPath(new URL(pathAndQuery, "http://x").pathname);
  }

  pathname() {
    return new URL(this.page.url()).pathname;
  }
  async waitPath(pathname, timeoutMs = 30000) {
    await waitFor(`the page ${pathname}`, async () => this.pathname() === pathname, timeoutMs);
  }
  bodyText() {
    return this.page.evaluate(() => (document.body ? document.body.innerText : ""));
  }
  waitText(text, timeoutMs = 30000) {
    return waitFor(`the text "${text}"`, async () => (await this.bodyText()).includes(text), timeoutMs);
  }

  /** Clicks the first enabled button, link or menu item whose text (or accessible name, with `byName`) is `label`. */
  async click(label, { byName = false, timeoutMs = 15000 } = {}) {
    await waitFor(`a control "${label}"`, () =>
      this.page.evaluate(
        ([label, byName]) => {
          const el = [...document.querySelectorAll("button, a, [role=menuitem]")].find(
            (b) =>
              !b.disabled &&
              (byName ? b.getAttribute("aria-label") === label || b.title === label : b.innerText.trim() === label),
          );
          if (!el) return false;
          el.click();
          return true;
        },
        [label, byName],
      ),
      timeoutMs,
    );
  }

  /** Clicks the first element matching `css` whose text contains `text`. */
  async clickWhere(css, text, timeoutMs = 15000) {
    await waitFor(`${css} with "${text}"`, () =>
      this.page.evaluate(
        ([css, text]) => {
          const el = [...document.querySelectorAll(css)].find((e) => e.innerText.includes(text) && !e.disabled);
          if (!el) return false;
          el.click();
          return true;
        },
        [css, text],
      ),
      timeoutMs,
    );
  }

  /** Text typed with real key events into the field `css`, replacing what it held. */
  async type(css, text) {
    await this.page.locator(css).first().fill(text);
  }

  /** Digits on the on-screen pad, one click each. */
  async typeDigits(digits) {
    for (const d of digits) await this.click(d);
  }

  async setSize(width, height) {
    await this.page.setViewportSize({ width, height });
    await waitFor(`a ${width} px wide page`, () => this.page.evaluate((w) => window.innerWidth === w, width));
  }

  async screenshot(name) {
    fs.mkdirSync(this.artifacts, { recursive: true });
    await this.page.screenshot({ path: path.join(this.artifacts, `${name}.png`), fullPage: false }).catch((e) => {
      console.log(`(screenshot ${name} failed: ${e.message})`);
    });
  }

  /** The signed-in account's bearer token as the page keeps it (legacy session record). */
  token() {
    return this.page.evaluate(() => localStorage.getItem("quendel_token"));
  }

  /**
   * axe-core's WCAG 2.0/2.1/2.2 A and AA rules (those of the desktop check) on the current page: the violations as "rule: target"
   * lines (an empty list when there is none).
   */
  async axe(source) {
    const result = await this.page.evaluate(
      async ([src]) => {
        if (!window.axe) (0, eval)(src);
        // Measure the settled page: a dialog still fading in blends its colours (endless spinners excepted).
        const settling = document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity);
        await Promise.race([Promise.all(settling.map((a) => a.finished.catch(() => {}))), new Promise((r) => setTimeout(r, 3000))]);
        const r = await window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"] } });
        return r.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(", ")}`);
      },
      [source],
    );
    return result;
  }
}

/** From the address step: the address, then the password step's fields and "Se connecter". */
export async function passwordSignIn(s, pronoteUrl, username, password, shot) {
  await s.type('input[placeholder="UAI ou URL complète"]', pronoteUrl);
  await s.click("Se connecter");
  await s.waitText("Identifiants ENT ou Pronote");
  await s.type('input[autocomplete="username"]', username);
  await s.type('input[type="password"]', password);
  if (shot) await s.screenshot(shot);
  await s.click("Se connecter");
}

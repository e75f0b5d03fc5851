// The accessibility check of the journeys: axe-core (frontend/node_modules/axe-core) run in the
// real host's page through WebDriver (scripts run that way are not held by the page's content
// policy), with the WCAG 2.0, 2.1 and 2.2 A and AA rules, in each display profile of the device
// settings. Every violation fails, reported with its rule, impact, targets and a short summary.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { check } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const AXE_FILE = path.resolve(here, "../../../frontend/node_modules/axe-core/axe.min.js");

export const WCAG_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];

/** The display profiles walked (the non-sighted one has no display of its own: it is the "/blind" route). */
export const PROFILES = [
  { value: 0, name: "standard", attribute: null },
  { value: 1, name: "lowvision", attribute: "lowvision" },
  { value: 3, name: "dyslexia", attribute: "dyslexia" },
];

let axeSource = null;
function source() {
  if (axeSource === null) {
    if (!fs.existsSync(AXE_FILE)) throw new Error(`${AXE_FILE} is missing: run npm ci in frontend/`);
    axeSource = fs.readFileSync(AXE_FILE, "utf8");
  }
  return axeSource;
}

/** Puts axe into the current page unless it is already there (a reload drops it). */
export async function injectAxe(host) {
  const present = await host.exec("return typeof window.axe === 'object' && typeof window.axe.run === 'function';");
  if (present) return;
  await host.exec(`${source()}\n;return true;`);
}

/**
 * The violations of the page as it stands in `profile` (default: as it is): the profile is saved
 * in the device settings as the settings page does (the stored record and its "a11y-sync"
 * broadcast), then axe runs once the root attribute, the fonts and two frames have followed. One
 * round trip: the driver is slow on a loaded machine.
 * Returns [{ id, impact, help, nodes: [{ target, summary }] }].
 */
export async function runAxe(host, profile) {
  await injectAxe(host);
  const result = await host.execAsync(
    `const [tags, profile, done] = arguments;
     const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
     const fail = (e) => done({ ok: false, error: String((e && e.message) || e) });
     (async () => {
       if (profile) {
         const key = "quendel_settings";
         let stored = {};
         try { stored = JSON.parse(localStorage.getItem(key) || "{}") || {}; } catch {}
         localStorage.setItem(key, JSON.stringify({ ...stored, accessibilityProfile: profile.value }));
         window.dispatchEvent(new Event("a11y-sync"));
         for (let i = 0; i < 100 && document.documentElement.getAttribute("data-a11y") !== profile.attribute; i++) await frame();
         if (document.documentElement.getAttribute("data-a11y") !== profile.attribute) throw new Error("the display profile was not applied");
         await document.fonts.ready;
         await frame();
         await frame();
       }
       // A dialog still fading in blends its colours with the page behind: measure the settled page.
       // Endless animations (spinners) never finish and are left alone.
       const settling = document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity);
       await Promise.race([
         Promise.all(settling.map((a) => a.finished.catch(() => {}))),
         new Promise((resolve) => setTimeout(resolve, 3000)),
       ]);
       await frame();
       const r = await window.axe.run(document, { runOnly: { type: "tag", values: tags }, resultTypes: ["violations"] });
       done({ ok: true, violations: r.violations.map((v) => ({
         id: v.id, impact: v.impact, help: v.help,
         nodes: v.nodes.map((n) => ({ target: n.target.map(String).join(" "), summary: (n.failureSummary || "").replace(/\\s+/g, " ").slice(0, 300) })),
       })) });
     })().catch(fail);`,
    [WCAG_TAGS, profile ?? null],
  );
  if (!result.ok) throw new Error(`axe could not run: ${result.error}`);
  return result.violations;
}

/** One line per violation, then its first targets with what is wrong. */
export function formatViolations(violations) {
  const lines = [];
  for (const v of violations) {
    lines.push(`  ${v.id} (${v.impact}): ${v.help}`);
    for (const n of v.nodes.slice(0, 5)) lines.push(`    ${n.target} -- ${n.summary}`);
    if (v.nodes.length > 5) lines.push(`    ... and ${v.nodes.length - 5} more`);
  }
  return lines.join("\n");
}

/**
 * Checks the page as it stands in every display profile. Screenshots named `<shot>-<profile>`:
 * in every profile with KAVEL_A11Y_SHOTS=all, else in one profile, `shotProfile` (a screenshot
 * costs seconds on a loaded machine). Ends back in the standard profile.
 */
export async function checkAllProfiles(host, what, { shot, width, shotProfile = 0 } = {}) {
  const allShots = process.env.KAVEL_A11Y_SHOTS === "all";
  for (const [index, profile] of PROFILES.entries()) {
    const label = `${what} (${profile.name}${width ? `, ${width} px` : ""})`;
    const t0 = Date.now();
    const violations = await runAxe(host, profile);
    const t1 = Date.now();
    if (violations.length > 0) console.log(`# axe violations on ${label}:\n${formatViolations(violations)}`);
    check(`axe finds no WCAG A/AA violation on ${label}`, violations.length === 0, violations.map((v) => v.id));
    if (shot && (allShots || index === shotProfile % PROFILES.length)) await host.screenshot(`${shot}-${profile.name}`);
    if (process.env.KAVEL_E2E_VERBOSE) console.log(`# ${label}: axe ${t1 - t0} ms, screenshot ${Date.now() - t1} ms`);
  }
  await applyProfile(host, PROFILES[0]);
}

/** Back to a profile without checking (the walk ends each state in the standard one). */
export async function applyProfile(host, profile) {
  await host.execAsync(
    `const [profile, done] = arguments;
     const key = "quendel_settings";
     let stored = {};
     try { stored = JSON.parse(localStorage.getItem(key) || "{}") || {}; } catch {}
     localStorage.setItem(key, JSON.stringify({ ...stored, accessibilityProfile: profile.value }));
     window.dispatchEvent(new Event("a11y-sync"));
     requestAnimationFrame(() => done(true));`,
    [profile],
  );
}

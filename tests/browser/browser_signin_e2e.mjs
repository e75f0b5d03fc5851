// End to end of the browser build in Debian's chromium, against kavel-web and the simulated
// school: the page and its content policy come from kavel-web's own origin; a password sign-in
// lands on the overview with an opaque bearer token (never Pronote's); signing out ends the
// session on the server (the old token gets 401); an account whose new device needs Pronote's
// PIN goes through the PIN step (a wrong PIN refused, the right one signs in); no password, PIN
// or token in any log. Screenshots in test-artifacts/browser-signin/.
//   KAVEL_WEB_BIN=build/web/kavel-web KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     node tests/browser/browser_signin_e2e.mjs
import { BROWSER_LOCAL_STORAGE, check, checkNoSecrets, passwordSignIn, startBrowserRun, waitFor } from "./lib/browser.mjs";

const PASSWORD = "Tilleuls2024";
const PIN_PASSWORD = "Bernard2024";
const PIN = "1234";
const WRONG_PIN = "9753";

const { sim, web, session: s, logs, t, end } = await startBrowserRun("browser-signin");
const pronoteUrl = `${sim.origin}/sim;cas=0/pronote/`;
const tokens = {};
let failure = null;

try {
  // ---- the page, from kavel-web's own origin, under its content policy ----------------------------
  const reply = await s.open("/");
  const policy = reply.headers()["content-security-policy"] ?? "";
  check("the entry page comes with a content policy", /default-src 'self'/.test(policy) && /script-src 'self'/.test(policy), policy);
  check("the browser page may only connect to its own origin", /connect-src 'self'(;|$)/.test(policy), policy);
  check("the browser page's scripts run without 'unsafe-inline'", !/script-src[^;]*'unsafe-inline'/.test(policy), policy);
  await s.waitText("Client Pronote léger pour les enseignants");
  const platform = await s.page.evaluate(() => document.documentElement.dataset.platform);
  check("the page knows it runs in a browser", platform === "web", platform);
  const deep = await s.open("/emploi-du-temps");
  check("an address of the application loads the page too", deep.status() === 200 && (deep.headers()["content-type"] ?? "").startsWith("text/html"));
  await s.waitText("Client Pronote léger pour les enseignants");
  await s.screenshot("01-login");

  // ---- password sign-in ----------------------------------------------------------------------------
  await passwordSignIn(s, pronoteUrl, "jdupont", PASSWORD, "02-credentials");
  await s.waitPath("/apercu");
  await s.waitText("Appels non faits");
  tokens.first = await s.token();
  check("the browser holds an opaque bearer token", typeof tokens.first === "string" && tokens.first.length >= 32, tokens.first?.length);
  await s.screenshot("03-overview");
  const health = await fetch(`${web.origin}/api/timetable`, { headers: { Authorization: `Bearer ${tokens.first}` } });
  check("the token reads the teacher's data", health.status === 200, health.status);

  // ---- sign-out ends the server's session ------------------------------------------------------------
  await s.click("Se deconnecter", { byName: true });
  await s.waitText("Client Pronote léger pour les enseignants");
  const after = await waitFor("the old token refused", async () => {
    const r = await fetch(`${web.origin}/api/timetable`, { headers: { Authorization: `Bearer ${tokens.first}` } });
    return r.status === 401 ? r : null;
  });
  check("after signing out the old token gets 401", after.status === 401);

  // ---- the PIN step ----------------------------------------------------------------------------------
  await s.open("/");
  await s.waitText("Client Pronote léger pour les enseignants");
  await passwordSignIn(s, pronoteUrl, "sbernard", PIN_PASSWORD);
  await s.waitText("Validation Pronote");
  check("a new device of a PIN account leads to the PIN step", (await s.bodyText()).includes("PIN de sécurité mobile"));
  await s.screenshot("04-pin-step");
  await s.typeDigits(WRONG_PIN);
  await s.click("Valider");
  const refusal = await waitFor("the wrong PIN's refusal", () =>
    s.page.evaluate(() => {
      const a = document.querySelector("[role=alert]");
      const dots = document.querySelector('input[aria-label="PIN Pronote"]')?.value;
      return a && a.innerText.trim() && dots === "" ? a.innerText.trim() : null;
    }),
  );
  check("a wrong PIN is refused in French and the step stays", s.pathname() === "/" && !/error/i.test(refusal), refusal);
  await s.screenshot("05-pin-refused");
  await s.typeDigits(PIN);
  await s.click("Valider");
  await s.waitPath("/apercu");
  await s.waitText("Appels non faits");
  tokens.pin = await s.token();
  check("the right PIN signs in with a new bearer token", typeof tokens.pin === "string" && tokens.pin !== tokens.first);
  await s.screenshot("06-overview-after-pin");
  check("no content policy violation was reported by the page", s.policyViolations.length === 0, s.policyViolations);
  const stored = await s.page.evaluate(() => JSON.stringify({ ...localStorage }));
  check("the browser's storage keeps no password", !stored.includes(PASSWORD) && !stored.includes(PIN_PASSWORD));

  checkNoSecrets(
    { password: PASSWORD, "PIN account's password": PIN_PASSWORD, PIN, "wrong PIN": WRONG_PIN, "first token": tokens.first, "PIN sign-in token": tokens.pin },
    logs,
    t,
    // The page's session token lives in the browser's local storage by design ("quendel_token").
    { "first token": BROWSER_LOCAL_STORAGE, "PIN sign-in token": BROWSER_LOCAL_STORAGE },
  );
} catch (e) {
  failure = e;
}
await end(failure);

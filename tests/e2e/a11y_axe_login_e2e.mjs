// Accessibility of the signed-out pages on the real desktop host against the simulated school:
// axe-core with the WCAG 2.0/2.1/2.2 A and AA rules in the standard, low-vision and dyslexia
// profiles, at a wide and a narrow width, on every step of the login page (address, help panel,
// an ENT address's automation choice and code pad, credentials, the security PIN, the saved
// accounts with a row's menu), "/accessibility" and "/blind" signed out. Any violation fails.
// The keyboard: the help panel takes the focus and gives it back, the row menu follows the menu
// pattern (first item, arrows, Home/End, Escape).
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/a11y_axe_login_e2e.mjs
import { check, HostSession, passwordSignIn, startRun, waitFor } from "./lib/harness.mjs";
import { checkAllProfiles } from "./lib/axe.mjs";
import { goTo, setWindowSize } from "./lib/screens.mjs";

const { bin, sim, driver, options, end } = await startRun("a11y-axe-login");
// An account whose new device must give Pronote's security PIN.
const PIN_USER = { username: "sbernard", password: "Bernard2024", pin: "1234" };
const WIDTHS = [
  { width: 1280, height: 860, name: "wide" },
  { width: 400, height: 860, name: "narrow" },
];
let host = null;
let failure = null;
let shotNumber = 0;

/** The page as it stands, in every profile, at both widths; ends wide. */
async function checkState(name) {
  shotNumber++;
  for (const w of WIDTHS) {
    await setWindowSize(host, w.width, w.height);
    await checkAllProfiles(host, name, { width: w.width, shot: `${w.name}-${String(shotNumber).padStart(2, "0")}-${name}`, shotProfile: shotNumber });
  }
  await setWindowSize(host, WIDTHS[0].width, WIDTHS[0].height);
}

const focused = () =>
  host.exec(`const a = document.activeElement;
    return a ? { tag: a.tagName, text: (a.getAttribute('aria-label') || a.innerText || '').trim().slice(0, 60), role: a.getAttribute('role') } : null;`);
/** A key pressed on the focused element (WebDriver key codes: \uE015 down, \uE013 up, \uE011 Home, \uE010 End, \uE00C Escape). */
async function key(code) {
  const active = await host.wd("GET", host.route("/element/active"));
  await host.wd("POST", host.route(`/element/${Object.values(active)[0]}/value`), { text: code });
}

try {
  host = await HostSession.start(driver.wd, bin, options);
  await setWindowSize(host, 1280, 860);
  await host.waitText("Client Pronote léger pour les enseignants");

  // ---- the address step and its help panel --------------------------------------------------------
  await waitFor("the address field", () => host.exec(`return !!document.querySelector('input[placeholder="UAI ou URL complète"]');`));
  await checkState("login-url");

  await host.click("Besoin d'aide ?");
  await waitFor("the help panel", () => host.exec("return [...document.querySelectorAll('h1')].some((h) => h.innerText === 'Trouver mon URL');"));
  const inPanel = await waitFor("the focus in the help panel", async () => {
    const f = await focused();
    return f && f.text === "Trouver mon URL" ? f : null;
  }).catch(() => null);
  check("opening the help panel moves the focus to its heading", inPanel !== null, await focused());
  await checkState("login-help");
  await host.click("Retour");
  const back = await waitFor("the focus back on the help button", async () => {
    const f = await focused();
    return f && f.text === "Besoin d'aide ?" ? f : null;
  }).catch(() => null);
  check('"Retour" gives the focus back to "Besoin d\'aide ?"', back !== null, await focused());

  // ---- the pages a signed-out teacher can open -----------------------------------------------------
  await goTo(host, "/accessibility");
  await waitFor("the profile choice", () => host.exec("return !!document.querySelector('[role=radiogroup] [role=radio]');"));
  await checkState("accessibility-signed-out");
  await goTo(host, "/blind");
  await waitFor("the non-sighted page", () => host.exec("return !!document.querySelector('h1, main, [role=application]');"));
  await checkState("blind-signed-out");
  await goTo(host, "/");
  await waitFor("the address field", () => host.exec(`return !!document.querySelector('input[placeholder="UAI ou URL complète"]');`));

  // ---- an ENT address: the automation choice, then the 4-digit code that protects the recording ------
  await host.type('input[placeholder="UAI ou URL complète"]', `${sim.origin}/sim;ent=1/pronote/`);
  await host.click("Se connecter");
  await host.waitText("Souhaitez-vous automatiser vos futures connexions ENT ?", 30000);
  await checkState("login-ent-automation-choice");
  await host.click("Activer l'automatisation");
  await host.waitText("Choisissez un code à 4 chiffres pour protéger vos identifiants.");
  await waitFor("the code pad", () => host.exec(`return !!document.querySelector('[role=group][aria-label="Clavier numérique"]');`));
  await checkState("login-ent-code");
  await host.click("Retour");
  await host.waitText("Souhaitez-vous automatiser vos futures connexions ENT ?");
  await host.click("Retour");
  await waitFor("the address field", () => host.exec(`return !!document.querySelector('input[placeholder="UAI ou URL complète"]');`));

  // ---- credentials, then the security PIN ------------------------------------------------------------
  await host.type('input[placeholder="UAI ou URL complète"]', `${sim.origin}/sim;cas=0/pronote/`);
  await host.click("Se connecter");
  await host.waitText("Identifiants ENT ou Pronote");
  await waitFor("the credential fields", () => host.exec(`return !!document.querySelector('input[autocomplete="username"]');`));
  await checkState("login-credentials");
  await host.type('input[autocomplete="username"]', PIN_USER.username);
  await host.type('input[type="password"]', PIN_USER.password);
  await host.click("Se connecter");
  await host.waitText("Validation Pronote", 30000);
  await checkState("login-pin-choice");
  await host.click("Valider");
  await host.waitText("Entrez votre PIN Pronote");
  await checkState("login-pin-pad");
  await host.typeDigits(PIN_USER.pin);
  await host.click("Valider");
  await host.waitPath("/apercu", 60000);

  // ---- signed out again: the saved accounts and a row's menu --------------------------------------
  await host.click("Se deconnecter", { byName: true });
  await host.waitPath("/");
  await waitFor("the saved accounts", () => host.exec("return !!document.querySelector('button[aria-label^=\"Options de \"]');"), 30000);
  await checkState("login-profiles");

  await host.click(await host.exec("return document.querySelector('button[aria-label^=\"Options de \"]').getAttribute('aria-label');"), { byName: true });
  await waitFor("the row menu", () => host.exec("return !!document.querySelector('[role=menu] [role=menuitem]');"));
  const items = await host.exec("return [...document.querySelectorAll('[role=menu] [role=menuitem]')].map((b) => b.innerText.trim());");
  const first = await waitFor("the focus on the first item", async () => {
    const f = await focused();
    return f && f.role === "menuitem" ? f : null;
  }).catch(() => null);
  check("the row menu opens with the focus on its first item", first?.text === items[0], { first, items });
  await key("\uE015");
  check("the down arrow moves to the next item", (await focused())?.text === items[1], await focused());
  await key("\uE010");
  check("End moves to the last item", (await focused())?.text === items.at(-1), await focused());
  await key("\uE015");
  check("the down arrow on the last item wraps to the first", (await focused())?.text === items[0], await focused());
  await key("\uE013");
  check("the up arrow on the first item wraps to the last", (await focused())?.text === items.at(-1), await focused());
  await key("\uE011");
  check("Home moves to the first item", (await focused())?.text === items[0], await focused());
  await checkState("login-profile-menu");
  await key("\uE00C");
  await waitFor("the menu closed", async () => !(await host.exec("return !!document.querySelector('[role=menu]');")));
  const trigger = await focused();
  check("Escape closes the menu and gives the focus back to its button", trigger?.text?.startsWith("Options de "), trigger);
} catch (e) {
  failure = e;
}
await end(host, failure);

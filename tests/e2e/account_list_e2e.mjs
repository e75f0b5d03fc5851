// End to end on the real desktop host against the simulated school, the paths around a first
// sign-in:
// - an ENT account signed in by hand, then, after "Déconnexion", its sign-in recorded from the
//   account list ("Ajouter l'automatisation"): the page stays for the secret code although the
//   session is already live; after another "Déconnexion" the code replays it;
// - a wrong password on a second account shows a French message, never Pronote's English;
// - the unread badge follows the account when switching between the two (the simulated school
//   has the second account read one discussion already: 1 unread message where the first has 4).
// Known ENT login, passwords and code are then looked for in every log line and in
// "credentials.json".
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/account_list_e2e.mjs
import {
  check,
  checkNoSecrets,
  clickWhere,
  HostSession,
  passwordSignIn,
  readStoredProfiles,
  sleep,
  startRun,
  waitFor,
} from "./lib/harness.mjs";

const ENT_LOGIN = "jean.dupont";
const ENT_PASSWORD = "ent-Tilleuls";
const CODE = "8642";
const LEFEVRE = { username: "MLefevre", password: "Lefevre!2025", wrong: "lefevre-2024", name: "LEF", unread: "1" };
const ENT_UNREAD = "4";
const WRONG_PASSWORD_TEXT = "Identifiant ou mot de passe incorrect. Vérifiez-les et réessayez.";

const { bin, logs, t, sim, driver, options, end } = await startRun("account-list");
const entUrl = `${sim.origin}/sim;ent=1/pronote/`;
LEFEVRE.url = `${sim.origin}/sim;cas=0/pronote/`;
let host = null;
let failure = null;

const accountsShown = () => host.exec("return document.body.textContent.includes('Mes comptes');");
const alerts = () => host.exec("return [...document.querySelectorAll('[role=alert]')].map((e) => e.innerText.trim());");
const badge = () =>
  host.exec("const b = document.querySelector('nav span[aria-label$=\" non lus\"]'); return b ? b.textContent : null;");
// The account switcher: a disclosure button and its panel, one row per saved profile.
const ACCOUNT_ROWS = "#kavel-accounts-panel > button:has([data-status])";
const switcherText = () => host.exec("const b = document.querySelector('#kavel-accounts-panel-trigger'); return b ? b.innerText : null;");
const openSwitcher = async () => {
  await host.exec("document.querySelector('#kavel-accounts-panel-trigger').click(); return true;");
  await waitFor("the accounts panel", () => host.exec("return !!document.querySelector('#kavel-accounts-panel');"));
};
const path = async () => new URL(await host.url()).pathname;

async function signOut() {
  await host.click("Deconnexion");
  await waitFor("the saved accounts", accountsShown);
}

/** The teacher signs in in the "cas-login" window; it closes itself once Pronote has started. */
async function teacherSignsInToEnt(mainHandle, shot) {
  const casHandle = await waitFor("the sign-in window", async () => (await host.handles()).find((h) => h !== mainHandle));
  await host.switchTo(casHandle);
  await waitFor("the ENT login form", () => host.exec("return !!document.querySelector('input[name=password]');"));
  if (shot) await host.screenshot(shot);
  await host.exec(
    `const [login, password] = arguments;
     document.querySelector('input[name=username]').value = login;
     document.querySelector('input[name=password]').value = password;
     const button = document.querySelector('form button[type=submit]');
     setTimeout(() => button.click(), 200);
     return true;`,
    [ENT_LOGIN, ENT_PASSWORD],
  );
  await host.waitText("Choisissez votre profil");
  await host.exec(
    `const el = [...document.querySelectorAll('button, a')].find((b) => b.innerText.trim() === "Enseignant");
     if (!el) return false;
     setTimeout(() => el.click(), 200);
     return true;`,
  );
  await host.switchTo(mainHandle);
}

async function switchTo(name) {
  await openSwitcher();
  await clickWhere(host, ACCOUNT_ROWS, name);
  await waitFor(`${name} active`, async () => (await switcherText())?.includes(name));
}

try {
  host = await HostSession.start(driver.wd, bin, options);
  const mainHandle = host.mainHandle;
  await host.waitText("Client Pronote léger pour les enseignants");
  await host.captureConsole();

  // ---- an ENT account, signed in by hand -------------------------------------------------------
  await host.type('input[placeholder="UAI ou URL complète"]', entUrl);
  await host.click("Se connecter");
  await host.waitText("Souhaitez-vous automatiser vos futures connexions ENT ?");
  await host.click("Connexion manuelle");
  await teacherSignsInToEnt(mainHandle);
  await host.waitPath("/apercu");
  check("a manual ENT sign-in ends on the overview", true);

  // ---- after sign-out, its sign-in is recorded from the account list ---------------------------
  await signOut();
  const [entProfile] = readStoredProfiles(t.storeFile).profiles;
  check("the ENT account is saved without automation", entProfile && !entProfile.automationBlob, entProfile);
  await host.click(`Options de ${entProfile.name}`, { byName: true });
  await host.screenshot("01-account-menu");
  await host.click("Ajouter l'automatisation");
  await host.waitText("Connexion en cours");
  await teacherSignsInToEnt(mainHandle, "02-ent-form");
  await host.waitText("Choisissez un code à 4 chiffres pour protéger votre connexion automatique.");
  await sleep(300);
  check("the page stays for the secret code once the session is live", (await path()) === "/");
  await host.screenshot("03-choose-code");
  await host.typeDigits(CODE);
  await host.waitPath("/apercu", 40000);
  const recorded = readStoredProfiles(t.storeFile).profiles[0];
  check(
    "the recording is stored encrypted in the profile",
    recorded?.autoFillENT === true && typeof recorded.automationBlob === "string",
    recorded,
  );
  const recordLines = await host.collectConsole();
  check(
    "the portal's form and the profile choice were captured",
    recordLines.some((l) => l.includes("Form step captured:") && l.includes("password|remember|username")) &&
      recordLines.some((l) => l.includes("Form step captured:") && l.includes("click:Enseignant")),
    recordLines.filter((l) => l.includes("[CAS WebView]")).slice(-20),
  );

  // ---- the code replays it -----------------------------------------------------------------------
  await signOut();
  await waitFor("the code field", () => host.exec("return !!document.querySelector('input[aria-label=\"Code secret\"]');"));
  await host.screenshot("04-code-after-sign-out");
  await host.typeDigits(CODE);
  await host.waitPath("/apercu", 40000);
  const replayLines = await host.collectConsole();
  check("the code replays the recorded sign-in", replayLines.some((l) => l.includes("Replaying form: sig=password|remember|username")), replayLines.slice(-40));
  check("the replay keeps the window hidden", !replayLines.some((l) => l.includes("Showing CAS WebView")));
  const entBadge = await waitFor("the ENT account's unread badge", badge);
  check("the ENT account's badge shows its unread message", entBadge === ENT_UNREAD, entBadge);

  // ---- a second account: a wrong password, in French -----------------------------------------------
  await openSwitcher();
  await host.click("Ajouter un compte");
  await waitFor("the address step", () => host.exec("return !!document.querySelector('input[placeholder=\"UAI ou URL complète\"]');"));
  await passwordSignIn(host, LEFEVRE.url, LEFEVRE.username, LEFEVRE.wrong);
  const shown = await waitFor("the wrong password's message", async () => {
    const lines = (await alerts()).filter(Boolean);
    return lines.length ? lines : false;
  });
  check("a wrong password shows a French message", shown.includes(WRONG_PASSWORD_TEXT), shown);
  check("no English text of the Pronote client reaches the page", !(await host.bodyText()).includes("Unable to resolve"));
  await host.screenshot("05-wrong-password");
  await host.type('input[type="password"]', LEFEVRE.password);
  await host.click("Se connecter");
  await host.waitPath("/apercu");
  await waitFor("the second account active", async () => (await switcherText())?.includes(LEFEVRE.name));

  // ---- the unread badge follows the account ----------------------------------------------------------
  const second = await waitFor("the second account's badge", async () => ((await badge()) === LEFEVRE.unread ? LEFEVRE.unread : false)).catch(() => badge());
  check("the second account's badge shows its own count", second === LEFEVRE.unread, second);
  await host.screenshot("06-second-account-badge");
  await switchTo(entProfile.name.split(" ")[0]);
  const back = await waitFor("the ENT account's count again", async () => ((await badge()) === ENT_UNREAD ? ENT_UNREAD : false)).catch(() => badge());
  check("switching to the first account shows its count", back === ENT_UNREAD, back);
  await host.screenshot("07-switched-badge");
  await switchTo(LEFEVRE.name);
  const again = await waitFor("the second account's count again", async () => ((await badge()) === LEFEVRE.unread ? LEFEVRE.unread : false)).catch(() => badge());
  check("switching back shows the second account's count", again === LEFEVRE.unread, again);
  await host.close();
  host = null;

  checkNoSecrets(
    { "ENT password": ENT_PASSWORD, "ENT login": ENT_LOGIN, code: CODE, password: LEFEVRE.password, "wrong password": LEFEVRE.wrong },
    logs,
    t,
  );
} catch (e) {
  failure = e;
}
await end(host, failure);

// End to end on the real desktop host against the simulated school:
// - the PIN step: an account whose new device must give Pronote's security PIN; a wrong PIN is
//   refused and the step stays, the right one signs in; after a restart the token reconnects
//   without asking again;
// - the ENT sign-in window ("cas-login") is refused the commands of the main window
//   (raw_fetch, the store, opening another sign-in).
// Known password, PINs and tokens are then looked for in every log line and in
// "credentials.json".
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/login_pin_e2e.mjs
import {
  check,
  checkNoSecrets,
  HostSession,
  checkTokenRotated,
  keptToken,
  passwordSignIn,
  readStoredProfiles,
  startRun,
  waitFor,
} from "./lib/harness.mjs";

const USERNAME = "sbernard";
const PASSWORD = "Bernard2024";
const PIN = "1234";
const WRONG_PIN = "9753";

const { bin, logs, t, sim, driver, options, end } = await startRun("login-pin");
const pronoteUrl = `${sim.origin}/sim;cas=0/pronote/`;
const entUrl = `${sim.origin}/sim;ent=1/pronote/`;
let host = null;
let failure = null;
const tokens = {};

const pinDots = () => host.exec("const f = document.querySelector('input[aria-label=\"PIN Pronote\"]'); return f ? f.value : null;");

try {
  host = await HostSession.start(driver.wd, bin, options);
  await host.waitText("Client Pronote léger pour les enseignants");
  await host.captureConsole();
  await passwordSignIn(host, pronoteUrl, USERNAME, PASSWORD);
  await host.waitText("Validation Pronote");
  check("a new device of a PIN account leads to the PIN step", (await host.bodyText()).includes("PIN de sécurité mobile"));
  await host.screenshot("01-pin-step");

  await host.click("Valider");
  await host.waitText("Entrez votre PIN Pronote");
  check("validating without a digit asks for the PIN", true);

  await host.typeDigits(WRONG_PIN);
  const dots = await pinDots();
  check("the PIN field shows one dot per digit and never the digits", dots === "●".repeat(WRONG_PIN.length), dots);
  await host.click("Valider");
  const alertText = () => host.exec("const a = document.querySelector('[role=alert]'); return a ? a.innerText.trim() : '';");
  const refusal = await waitFor("the wrong PIN's refusal", async () => {
    const text = await alertText();
    return (await pinDots()) === "" && text !== "" && text !== "Entrez votre PIN Pronote" ? text : false;
  });
  check(
    "a wrong PIN is refused with a message, the digits are cleared and the step stays",
    new URL(await host.url()).pathname === "/" && (await host.bodyText()).includes("Validation Pronote"),
    refusal,
  );
  await host.screenshot("02-pin-refused");

  await host.typeDigits(PIN);
  await host.click("Valider");
  await host.waitPath("/apercu");
  await host.waitText("Aperçu");
  check("the right PIN signs in and lands on the overview", true);
  await host.screenshot("03-overview");
  const { profiles } = readStoredProfiles(t.storeFile);
  check("the PIN account is stored as a profile", profiles.length === 1 && profiles[0].userName.includes("BERNARD"), profiles);
  const account = { profileId: profiles[0].id, user: USERNAME, device: profiles[0].deviceUUID };
  const first = await keptToken(sim, account);
  tokens.first = first.token;
  check("the credential store holds the token the school issued with the security step", first.latest, { account, stored: typeof first.token });
  await host.close();
  host = null;

  host = await HostSession.start(driver.wd, bin, options);
  await host.waitPath("/apercu");
  await host.captureConsole();
  check("after a restart the device is known and the token reconnects without the PIN", !(await host.bodyText()).includes("Validation Pronote"));
  await checkTokenRotated(sim, account, tokens);

  // ---- the sign-in window may only talk to its own commands ------------------------------------
  await host.exec("window.history.pushState({}, '', '/?add=1'); window.dispatchEvent(new PopStateEvent('popstate')); return true;");
  await host.type('input[placeholder="UAI ou URL complète"]', entUrl);
  await host.click("Se connecter");
  await host.waitText("Souhaitez-vous automatiser vos futures connexions ENT ?");
  await host.click("Connexion manuelle");
  const casHandle = await waitFor("the sign-in window", async () => (await host.handles()).find((h) => h !== host.mainHandle));
  await host.switchTo(casHandle);
  await waitFor("the ENT login form", () => host.exec("return !!document.querySelector('input[name=password]');"));
  await host.screenshot("04-ent-window");
  const refusals = {};
  for (const [command, args] of [
    ["raw_fetch", { url: `${sim.origin}/__sim/stats`, method: null, headers: [], body: null, maxRedirections: null }],
    ["store_get", { path: "credentials.json", key: "kavel_profiles" }],
    ["open_cas_webview", { url: entUrl }],
  ]) {
    refusals[command] = await host.invoke(command, args);
  }
  check(
    "the sign-in window is refused raw_fetch with a PermissionError",
    !refusals.raw_fetch.ok &&
      refusals.raw_fetch.error.isError &&
      refusals.raw_fetch.error.name === "PermissionError" &&
      refusals.raw_fetch.error.message === "command raw_fetch is not allowed from window cas-login",
    refusals.raw_fetch,
  );
  check(
    "the sign-in window is refused the store and a new sign-in window",
    ["store_get", "open_cas_webview"].every((c) => !refusals[c].ok && refusals[c].error.name === "PermissionError"),
    refusals,
  );
  await host.switchTo(host.mainHandle);
  await host.click("Annuler");
  await host.close();
  host = null;

  checkNoSecrets(
    { password: PASSWORD, PIN, "wrong PIN": WRONG_PIN, "first token": tokens.first, "token after reconnection": tokens.second },
    logs,
    t,
  );
} catch (e) {
  failure = e;
}
await end(host, failure);

// End to end on the real desktop host against the simulated school: a password sign-in, then a
// restart of the host that reconnects with the stored token and lands on the overview without
// typing anything. Known password and tokens are then looked for in every log line and in
// "credentials.json". Run inside tests/secrets/run_with_keyring.sh (the token is kept in the
// credential store) and xvfb-run:
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/login_password_e2e.mjs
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

const USERNAME = "jdupont";
const PASSWORD = "Tilleuls2024";

const { bin, logs, t, sim, driver, options, end } = await startRun("login-password");
// The school's teacher page without an ENT portal: the address leads to the password step.
const pronoteUrl = `${sim.origin}/sim;cas=0/pronote/`;
let host = null;
let failure = null;
const tokens = {};

try {
  host = await HostSession.start(driver.wd, bin, options);
  await host.waitText("Client Pronote léger pour les enseignants");
  await host.captureConsole();
  await host.screenshot("01-address");
  await passwordSignIn(host, pronoteUrl, USERNAME, PASSWORD, "02-credentials");
  await host.waitPath("/apercu");
  await host.waitText("Aperçu");
  check("the password sign-in lands on the overview", true);
  await host.screenshot("03-overview");

  const { store, profiles } = readStoredProfiles(t.storeFile);
  check(
    "one profile is stored, active, with the teacher's name and no token in clear",
    profiles.length === 1 &&
      store.kavel_active_profile === profiles[0].id &&
      profiles[0].userName.includes("DUPONT") &&
      profiles[0].pronoteToken === "",
    { store: Object.keys(store), profiles },
  );
  const refused = await host.invoke("secret_lookup", { account: profiles[0].id });
  check("the page cannot read a reconnection token", !refused.ok && refused.error.message === "unknown command secret_lookup", refused);
  const account = { profileId: profiles[0].id, user: USERNAME, device: profiles[0].deviceUUID };
  const first = await keptToken(sim, account);
  tokens.first = first.token;
  check("the credential store holds the reconnection token the school issued", first.latest, { account, stored: typeof first.token });
  await host.close();
  host = null;

  // ---- restart: the stored token reconnects on its own -------------------------------------
  const linesBeforeRestart = logs.hostConsole().length;
  host = await HostSession.start(driver.wd, bin, options);
  await host.waitPath("/apercu");
  await host.captureConsole();
  await host.waitText("Aperçu");
  check("after a restart the host reconnects with the token and shows the overview", true);
  // The reconnection runs at start-up, before the page can be listened to: its lines are known
  // from the host's output (and go through the secret checks below).
  const startLines = await waitFor("the reconnection lines in the host output", () => {
    const lines = logs.hostConsole().slice(linesBeforeRestart).filter((l) => l.startsWith("[nativeAuth] reconnectToken"));
    return lines.some((l) => l.startsWith("[nativeAuth] reconnectToken OK")) && lines;
  }, 5000).catch(() => logs.hostConsole().slice(linesBeforeRestart).filter((l) => l.startsWith("[")));
  check(
    "the start-up reconnection lines are in the captured host output",
    startLines.some((l) => l.startsWith("[nativeAuth] reconnectToken (web session) for ")) &&
      startLines.some((l) => l.startsWith("[nativeAuth] reconnectToken OK")),
    startLines,
  );
  const status = await host.exec("const d = document.querySelector('[data-status]'); return d ? d.dataset.status : null;");
  check("the account switcher shows the profile connected", status === "connected", status);
  await host.screenshot("04-overview-after-restart");

  const again = readStoredProfiles(t.storeFile);
  check("the restart kept the single profile", again.profiles.length === 1 && again.profiles[0].id === profiles[0].id, again.profiles);
  // The token login spent the first token and handed out a new one.
  await checkTokenRotated(sim, account, tokens);
  await host.close();
  host = null;

  checkNoSecrets(
    { password: PASSWORD, "first token": tokens.first, "token after reconnection": tokens.second },
    logs,
    t,
  );
} catch (e) {
  failure = e;
}
await end(host, failure);

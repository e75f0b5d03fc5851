// End to end on the real desktop host against the simulated school: two accounts signed in by
// password, switching between them in the account switcher (also after a restart, where both
// reconnect with their tokens), and a sign-out that keeps both profiles. Known passwords and
// tokens are then looked for in every log line and in "credentials.json".
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/profiles_e2e.mjs
import {
  check,
  checkNoSecrets,
  clickWhere,
  HostSession,
  keptToken,
  keyringLookup,
  passwordSignIn,
  readStoredProfiles,
  startRun,
  waitFor,
} from "./lib/harness.mjs";

// `unread`: the messages not yet read in the account's discussions at the simulated school
// (LEFÈVRE has already read one discussion; nothing here reads one).
const DUPONT = { username: "jdupont", password: "Tilleuls2024", name: "DUPONT", unread: 4 };
const LEFEVRE = { username: "MLefevre", password: "Lefevre!2025", name: "LEF", unread: 1 };

const { bin, logs, t, sim, driver, options, end } = await startRun("profiles");
// Two addresses of the same school (one profile per address); no ENT portal on either. The
// second names a scenario option at its default value, so both behave alike.
DUPONT.url = `${sim.origin}/sim;cas=0/pronote/`;
LEFEVRE.url = `${sim.origin}/sim;cas=0;decoy=1/pronote/`;
let host = null;
let failure = null;
const tokens = {};

// The accounts panel's rows: one button per saved profile (the others carry no status dot).
const ACCOUNT_ROWS = "#kavel-accounts-panel > button:has([data-status])";
// The account switcher's button, its user name line and its status dot.
const switcherState = () =>
  host.exec(`const b = document.querySelector('#kavel-accounts-panel-trigger');
    if (!b) return null;
    const dot = b.querySelector('[data-status]');
    return { text: b.innerText, status: dot ? dot.dataset.status : null, open: b.getAttribute('aria-expanded') === 'true' };`);
const openSwitcher = async () => {
  await host.exec("document.querySelector('#kavel-accounts-panel-trigger').click(); return true;");
  await waitFor("the account menu", () => host.exec("return !!document.querySelector('#kavel-accounts-panel');"));
};
const menuRows = () =>
  host.exec(`return [...document.querySelectorAll(${JSON.stringify(ACCOUNT_ROWS)})]
    .map((e) => ({ text: e.innerText.trim(), checked: !!e.querySelector('svg.text-teal-600'),
                   status: e.querySelector('[data-status]')?.dataset.status ?? null }));`);
/** Whose data the core's current session brings back: the account its discussions belong to. */
const answeringFor = async () => {
  const r = await host.invoke("fetch_discussions_list", {});
  if (!r.ok) return r.error;
  const unread = r.value.items.reduce((n, d) => n + d.numberOfMessagesUnread, 0);
  return [DUPONT, LEFEVRE].find((a) => a.unread === unread)?.username ?? { unread };
};
const checkAnswering = async (who, when) => {
  const answering = await answeringFor();
  check(`${when}, the core's session answers with ${who.name}'s data`, answering === who.username, answering);
};
const waitActive = (who) =>
  waitFor(`${who.name} active in the switcher`, async () => {
    const s = await switcherState();
    return s && s.text.includes(who.name) && s.status === "connected" ? s : false;
  });

try {
  host = await HostSession.start(driver.wd, bin, options);
  await host.waitText("Client Pronote léger pour les enseignants");
  await host.captureConsole();
  await passwordSignIn(host, DUPONT.url, DUPONT.username, DUPONT.password);
  await host.waitPath("/apercu");
  await waitActive(DUPONT);
  check("the first account is signed in and shown in the switcher", true);
  await checkAnswering(DUPONT, "after the first sign-in");

  // ---- a second account through "Ajouter un compte" -------------------------------------------
  await openSwitcher();
  await host.click("Ajouter un compte");
  await host.waitPath("/");
  const field = await waitFor("the empty address field", () =>
    host.exec("const f = document.querySelector('input[placeholder=\"UAI ou URL complète\"]'); return f ? { value: f.value } : null;"),
  );
  check("adding an account shows the address step with an empty field", field.value === "", field);
  check("the address step offers the way back to the accounts", (await host.bodyText()).includes("Mes comptes"));
  await host.screenshot("01-add-account");
  await passwordSignIn(host, LEFEVRE.url, LEFEVRE.username, LEFEVRE.password);
  await host.waitPath("/apercu");
  await waitActive(LEFEVRE);
  await checkAnswering(LEFEVRE, "after the second sign-in");
  const two = readStoredProfiles(t.storeFile);
  const dupont = two.profiles.find((p) => p.userName.includes(DUPONT.name));
  const lefevre = two.profiles.find((p) => p.userName.includes(LEFEVRE.name));
  check(
    "two profiles are stored and the new one is active",
    two.profiles.length === 2 && dupont && lefevre && two.active === lefevre.id,
    two.profiles.map((p) => ({ id: p.id, userName: p.userName, url: p.pronoteUrl })),
  );

  // ---- switching -------------------------------------------------------------------------------
  await openSwitcher();
  const rows = await menuRows();
  check(
    "the account menu lists both profiles, connected, with the check mark on the active one",
    rows.some((r) => r.text.includes(DUPONT.name) && !r.checked && r.status === "connected") &&
      rows.some((r) => r.text.includes(LEFEVRE.name) && r.checked && r.status === "connected"),
    rows,
  );
  await host.screenshot("02-account-menu");
  await clickWhere(host, ACCOUNT_ROWS, DUPONT.name);
  await waitActive(DUPONT);
  await waitFor("the saved active profile", () => readStoredProfiles(t.storeFile).active === dupont.id);
  check("choosing the other profile makes it active and saves it", true);
  check("the switch stays on the signed-in pages", new URL(await host.url()).pathname === "/apercu");
  await checkAnswering(DUPONT, "after switching");
  await host.screenshot("03-switched");

  for (const p of [dupont, lefevre]) {
    const r = keyringLookup({ account: p.id });
    tokens[p.userName] = r.ok ? r.value : null;
  }
  await host.close();
  host = null;

  // ---- restart: both reconnect, the saved one is active; switch back ---------------------------
  host = await HostSession.start(driver.wd, bin, options);
  await host.waitPath("/apercu");
  await host.captureConsole();
  await waitActive(DUPONT);
  await openSwitcher();
  const afterRestart = await menuRows();
  check(
    "after a restart both profiles are reconnected and the saved one is active",
    afterRestart.filter((r) => r.status === "connected").length === 2 &&
      afterRestart.some((r) => r.text.includes(DUPONT.name) && r.checked),
    afterRestart,
  );
  await checkAnswering(DUPONT, "after a restart");
  // Each reconnection spent its profile's token for a new one, kept under that profile.
  for (const [who, p] of [
    [DUPONT, dupont],
    [LEFEVRE, lefevre],
  ]) {
    const kept = await keptToken(sim, { profileId: p.id, user: who.username, device: p.deviceUUID });
    check(
      `after a restart ${who.name}'s profile keeps the token the school issued at its reconnection`,
      kept.latest && kept.token !== tokens[p.userName],
      { latest: kept.latest, sameAsBefore: kept.token === tokens[p.userName] },
    );
  }
  await clickWhere(host, ACCOUNT_ROWS, LEFEVRE.name);
  await waitActive(LEFEVRE);
  check("switching after a restart uses the reconnected session", true);
  await checkAnswering(LEFEVRE, "after switching after a restart");
  await host.screenshot("04-switched-after-restart");

  // ---- sign-out keeps the profiles ---------------------------------------------------------------
  await host.click("Deconnexion");
  await host.waitPath("/");
  // (the divider's text is drawn in capitals, and innerText follows the drawing)
  await waitFor("the saved accounts", async () => (await host.bodyText()).toLowerCase().includes("mes comptes"));
  const page = await host.bodyText();
  check("after sign-out the login page lists both saved accounts", page.includes(DUPONT.name) && page.includes(LEFEVRE.name), page);
  check("sign-out keeps both profiles in the store", readStoredProfiles(t.storeFile).profiles.length === 2);
  await host.screenshot("05-signed-out-accounts");
  // A saved account without ENT automation connects at once with its token.
  await clickWhere(host, "li button", DUPONT.name);
  await host.waitPath("/apercu");
  await waitActive(DUPONT);
  check("a saved account reconnects from the login page after sign-out", true);
  await checkAnswering(DUPONT, "after reconnecting from the login page");
  await host.screenshot("06-reconnected");
  for (const p of [dupont, lefevre]) {
    const r = keyringLookup({ account: p.id });
    tokens[`${p.userName} (later)`] = r.ok ? r.value : null;
  }
  await host.close();
  host = null;

  checkNoSecrets(
    {
      "first password": DUPONT.password,
      "second password": LEFEVRE.password,
      ...Object.fromEntries(Object.entries(tokens).map(([k, v]) => [`token of ${k}`, v])),
    },
    logs,
    t,
  );
} catch (e) {
  failure = e;
}
await end(host, failure);

// End to end on the real desktop host against the simulated school's ENT portal:
// - a first ENT sign-in recorded under a secret code (the teacher types in the "cas-login"
//   window), then, after signing out, a sign-in replayed from that code with the window hidden;
// - wrong codes: each one costs an attempt (3, 2, then 1 left), the fourth locks the automatic
//   sign-in for 10 minutes with only "Connexion manuelle" left; the lock survives a restart of
//   the host; once it has run out the count starts again and the right code signs in.
// Known ENT login, password and codes are then looked for in every log line and in
// "credentials.json".
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/login_ent_e2e.mjs
import {
  check,
  checkNoSecrets,
  HostSession,
  keyringLookup,
  readStoredProfiles,
  simStats,
  sleep,
  startRun,
  waitFor,
  watchWindowShown,
  windowShown,
} from "./lib/harness.mjs";

const ENT_LOGIN = "jean.dupont";
const ENT_PASSWORD = "ent-Tilleuls";
const CODE = "1357";
const WRONG_CODE = "2468";

const { bin, logs, t, sim, driver, options, end } = await startRun("login-ent");
// The school's teacher page behind its ENT portal.
const pronoteUrl = `${sim.origin}/sim;ent=1/pronote/`;
let host = null;
let failure = null;
const tokens = {};

const alerts = () => host.exec("return [...document.querySelectorAll('[role=alert]')].map((e) => e.innerText.trim());");
const codeField = () => host.exec("const f = document.querySelector('input[aria-label=\"Code secret\"]'); return f ? f.value : null;");
// The line shown while the profile is locked (not the error line under it).
const lockLine = () =>
  host.exec(`const p = [...document.querySelectorAll('p')].find((e) => e.getAttribute('role') !== 'alert' &&
      e.innerText.startsWith('Trop de tentatives. Réessayez dans '));
    return p ? p.innerText.trim() : null;`);
const lockRecord = (id) => host.exec("return localStorage.getItem(arguments[0]);", [`kavel_lockout_${id}`]);
// The sign-in window's title, as the desktop shows it.
const CAS_WINDOW_TITLE = "Connexion Pronote";
// The portal's forms, in the order of a sign-in: login, relay (submits itself), profile choice.
const PORTAL_FORMS = ["/ent/login", "/ent/saml/acs", "/ent/choose"];
const portalPosts = async () => (await simStats(sim)).portalPosts;
/** How many times each portal form was posted since `before` (a portalPosts() result). */
const postedSince = async (before) => {
  const now = await portalPosts();
  return Object.fromEntries(PORTAL_FORMS.map((p) => [p, (now[p] ?? 0) - (before[p] ?? 0)]));
};
const eachPostedOnce = (posted) => PORTAL_FORMS.every((p) => posted[p] === 1);

const LOCK_LINE = /^Trop de tentatives\. Réessayez dans (\d+) min (\d\d) s\.$/;
const lockSeconds = (line) => {
  const m = LOCK_LINE.exec(line ?? "");
  return m ? Number(m[1]) * 60 + Number(m[2]) : NaN;
};

// The saved accounts' divider (its text is upper-cased by style, so not the rendered text).
const accountsShown = async () => host.exec("return document.body.textContent.includes('Mes comptes');");

async function signOut() {
  await host.click("Deconnexion").catch(() => host.click("Déconnexion"));
  await waitFor("the saved accounts", accountsShown);
}

/** One code on the pad, then the error line that must follow it. */
async function wrongCode(expected, shot) {
  await waitFor("an empty code field", async () => (await codeField()) === "");
  await host.typeDigits(WRONG_CODE);
  const shown = await waitFor(`the error line "${expected}"`, async () => {
    const lines = await alerts();
    return lines.includes(expected) ? lines : false;
  }).catch(async () => alerts());
  check(`a wrong code shows "${expected}"`, shown.includes(expected), shown);
  await host.screenshot(shot);
}

try {
  host = await HostSession.start(driver.wd, bin, options);
  const mainHandle = host.mainHandle;

  // ---- first ENT sign-in, recorded under a code ----------------------------------------------
  await host.waitText("Client Pronote léger pour les enseignants");
  await host.captureConsole();
  await host.screenshot("01-url");
  await host.type('input[placeholder="UAI ou URL complète"]', pronoteUrl);
  await host.click("Se connecter");
  await host.waitText("Souhaitez-vous automatiser vos futures connexions ENT ?");
  check("an ENT server leads to the automation choice", true);
  await host.screenshot("02-automation-choice");
  const postsBeforeCapture = await portalPosts();
  await host.click("Activer l'automatisation");
  await host.waitText("Choisissez un code à 4 chiffres pour protéger vos identifiants.");
  await host.screenshot("03-code");
  await host.typeDigits(CODE);
  await host.waitText("Connexion en cours");
  await host.screenshot("04-cas-loading");

  // The teacher signs in in the secondary window.
  const casHandle = await waitFor("the sign-in window", async () => (await host.handles()).find((h) => h !== mainHandle));
  await host.switchTo(casHandle);
  await waitFor("the ENT login form", () => host.exec("return !!document.querySelector('input[name=password]');"));
  // The same look that must never find it during the replay finds it here.
  const shownForTeacher = await waitFor("the sign-in window on the display", () => windowShown(CAS_WINDOW_TITLE), 10000).catch(
    (e) => String(e),
  );
  check("the sign-in window is shown on the display for the teacher's first sign-in", shownForTeacher === true, shownForTeacher);
  await host.screenshot("05-ent-login-form");
  await host.exec(
    `const [login, password] = arguments;
     document.querySelector('input[name=username]').value = login;
     document.querySelector('input[name=password]').value = password;
     const button = document.querySelector('form button[type=submit]');
     setTimeout(() => button.click(), 200);
     return true;`,
    [ENT_LOGIN, ENT_PASSWORD],
  );
  // Relay page (submits itself), then the provider choice page.
  await host.waitText("Choisissez votre profil");
  // The window closes once the Pronote page has started: click just after the script returns
  // (no screenshot here: the window may close meanwhile), then leave it.
  await host.exec(
    `const el = [...document.querySelectorAll('button, a')].find((b) => b.innerText.trim() === "Enseignant");
     if (!el) return false;
     setTimeout(() => el.click(), 200);
     return true;`,
  );
  await host.switchTo(mainHandle);
  await host.waitPath("/apercu");
  check("the first ENT sign-in ends on the overview", true);
  await host.screenshot("06-overview");
  const afterCapture = await host.handles();
  check("the sign-in window is closed after the capture", afterCapture.length === 1, afterCapture);
  const capturePosts = await postedSince(postsBeforeCapture);
  check("the first sign-in posts each portal form once", eachPostedOnce(capturePosts), capturePosts);

  const { profiles } = readStoredProfiles(t.storeFile);
  check(
    "the profile holds an encrypted automation blob",
    profiles.length === 1 && profiles[0].autoFillENT === true && typeof profiles[0].automationBlob === "string",
    profiles,
  );
  const profileId = profiles[0]?.id;
  const token = keyringLookup({ account: profileId });
  if (token.ok && token.value) tokens.ent = token.value;

  const firstLines = await host.collectConsole();
  check(
    "a form step and a click step were captured",
    firstLines.some((l) => l.includes("Form step captured:") && l.includes("password|remember|username")) &&
      firstLines.some((l) => l.includes("Form step captured:") && l.includes("click:Enseignant")),
    firstLines.filter((l) => l.includes("[CAS")).slice(-40),
  );

  // ---- sign out, then the replayed sign-in -------------------------------------------------
  await signOut();
  await host.screenshot("07-profiles-code");
  const postsBeforeReplay = await portalPosts();
  // The display is looked at all along the replay, until the overview.
  const watch = watchWindowShown(CAS_WINDOW_TITLE);
  let watched;
  try {
    await host.typeDigits(CODE);
    await host.waitPath("/apercu", 40000);
  } finally {
    watched = await watch.stop();
  }
  check("the replayed ENT sign-in ends on the overview", true);
  await host.screenshot("08-overview-replayed");

  const replayLines = await host.collectConsole();
  check("the login form was replayed", replayLines.some((l) => l.includes("Replaying form: sig=password|remember|username")), replayLines.slice(-60));
  check("the provider choice was replayed", replayLines.some((l) => l.includes('Replaying click: "Enseignant"')));
  const replayPosts = await postedSince(postsBeforeReplay);
  check("the replay posts each portal form once (the relay page is not submitted twice)", eachPostedOnce(replayPosts), replayPosts);
  check(
    "the sign-in window stayed hidden on the display during the replay",
    watched.looks > 0 && watched.seen === 0,
    { ...watched, lines: replayLines.filter((l) => l.includes("[CAS WebView]")) },
  );

  // ---- wrong codes, then the lock ------------------------------------------------------------
  await signOut();
  await wrongCode("Code incorrect (3 essais restants)", "09-wrong-code-1");
  await wrongCode("Code incorrect (2 essais restants)", "10-wrong-code-2");
  await wrongCode("Code incorrect (1 essai restant)", "11-wrong-code-3");
  await waitFor("an empty code field", async () => (await codeField()) === "");
  await host.typeDigits(WRONG_CODE);
  const locked = await waitFor("the lock", async () => {
    const line = await lockLine();
    return line ? { line, alerts: await alerts(), field: await codeField() } : false;
  }).catch((e) => ({ error: String(e) }));
  await host.screenshot("12-locked");
  check("the fourth wrong code shows \"Trop de tentatives. Réessayez dans 10 min.\"", locked.alerts?.includes("Trop de tentatives. Réessayez dans 10 min."), locked);
  check(
    "the locked profile shows the remaining time (10 minutes at most) and no code field",
    lockSeconds(locked.line) <= 600 && lockSeconds(locked.line) > 540 && locked.field === null,
    locked,
  );
  check("\"Connexion manuelle\" stays available while locked", await host.exec(
    "return [...document.querySelectorAll('button')].some((b) => b.innerText.trim() === 'Connexion manuelle' && !b.disabled);",
  ));
  const record = JSON.parse((await lockRecord(profileId)) ?? "null");
  const now = await host.exec("return Date.now();");
  check(
    "the lockout record holds 4 attempts and an end 10 minutes ahead",
    record?.attempts === 4 && record.lockedUntil > now + 590000 && record.lockedUntil <= now + 600000,
    { record, now },
  );
  const counted = await waitFor("the remaining time to count down", async () => {
    const line = await lockLine();
    return line && line !== locked.line ? line : false;
  }, 5000).catch(() => null);
  check("the remaining time counts down every second", lockSeconds(counted) < lockSeconds(locked.line), { before: locked.line, after: counted });

  // ---- the lock survives a restart -----------------------------------------------------------
  await host.close();
  host = null;
  host = await HostSession.start(driver.wd, bin, options);
  // With a reconnection token the host signs in again on its own: sign out to see the accounts.
  const landing = await waitFor("the accounts or the overview", async () => {
    const p = new URL(await host.url()).pathname;
    if (p === "/apercu") return p;
    return p === "/" && (await accountsShown()) ? p : false;
  }, 40000);
  await host.captureConsole();
  if (landing === "/apercu") await signOut();
  const relocked = await waitFor("the lock after the restart", async () => {
    const line = await lockLine();
    return line ? { line, field: await codeField() } : false;
  }).catch((e) => ({ error: String(e) }));
  await sleep(600); // the card's entrance animation
  await host.screenshot("13-locked-after-restart");
  check(
    "after a restart the profile is still locked, without code field",
    lockSeconds(relocked.line) < lockSeconds(locked.line) && lockSeconds(relocked.line) > 480 && relocked.field === null,
    { before: locked.line, after: relocked },
  );

  // ---- the lock runs out: the count starts again, the right code signs in ------------------------
  // (the end of the lock is moved to the past rather than waiting 10 minutes)
  await host.exec(
    `const [key] = arguments;
     const r = JSON.parse(localStorage.getItem(key));
     r.lockedUntil = Date.now() - 1000;
     localStorage.setItem(key, JSON.stringify(r));
     return true;`,
    [`kavel_lockout_${profileId}`],
  );
  await waitFor("the code field once the lock has run out", async () => (await codeField()) === "");
  check("once the lock has run out the code field comes back", (await lockLine()) === null);
  check("the ended lock's record is removed", (await lockRecord(profileId)) === null);
  await wrongCode("Code incorrect (3 essais restants)", "14-wrong-code-after-lock");
  await host.typeDigits(CODE);
  await host.waitPath("/apercu", 40000);
  check("the right code then signs in", true);
  check("a successful unlock clears the wrong attempts", (await lockRecord(profileId)) === null);
  await host.screenshot("15-overview-after-lock");
  const after = keyringLookup({ account: profileId });
  if (after.ok && after.value) tokens.later = after.value;
  await host.close();
  host = null;

  checkNoSecrets(
    {
      "ENT password": ENT_PASSWORD,
      "ENT login": ENT_LOGIN,
      code: CODE,
      "wrong code": WRONG_CODE,
      ...(tokens.ent ? { "reconnection token": tokens.ent } : {}),
      ...(tokens.later && tokens.later !== tokens.ent ? { "later reconnection token": tokens.later } : {}),
    },
    logs,
    t,
  );
} catch (e) {
  failure = e;
}
await end(host, failure);

// End to end on the real desktop host against the simulated school: the spoken profile selector
// of the non-sighted mode ("/blind" with nobody signed in), speaking French through the host's
// speech service (a private Speech Dispatcher whose espeak-ng sound goes to a file).
// - a profile signed in by password gets ENT automation data under a secret code, as the login
//   page stores it; after sign-out the teacher chooses "Non-voyant" and lands on the selector;
// - the selector says the profile; a wrong code is counted in the login page's lockout record
//   ("3 essais restants"); the right code reconnects the profile with its saved token.
// This machine has no microphone: the code is typed, as the selector offers then.
// The code is then looked for in every log line and in "credentials.json".
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/spoken_profiles_e2e.mjs
import crypto from "node:crypto";
import {
  check,
  checkNoSecrets,
  HostSession,
  passwordSignIn,
  readStoredProfiles,
  startRun,
  waitFor,
} from "./lib/harness.mjs";

const DUPONT = { username: "jdupont", password: "Tilleuls2024" };
const CODE = "2580";
const WRONG_CODE = "1397";

const { bin, logs, t, sim, driver, speech, options, end } = await startRun("spoken-profiles", { speech: true });
const pronoteUrl = `${sim.origin}/sim;cas=0/pronote/`;
let host = null;
let failure = null;

/**
 * ENT automation data under a code, in the login page's stored form (login/automation.ts):
 * PBKDF2-HMAC-SHA-256 (100,000 iterations) key, AES-256-GCM, each part in Base64.
 */
function automationBlob(code) {
  const salt = crypto.randomBytes(16);
  const iv = crypto.randomBytes(12);
  const key = crypto.pbkdf2Sync(code, salt, 100_000, 32, "sha256");
  const cipher = crypto.createCipheriv("aes-256-gcm", key, iv);
  const sealed = Buffer.concat([cipher.update(JSON.stringify({ entFormSteps: [] }), "utf8"), cipher.final(), cipher.getAuthTag()]);
  return JSON.stringify({ salt: salt.toString("base64"), iv: iv.toString("base64"), ciphertext: sealed.toString("base64") });
}

/** Every text the mode says, in order, from the live region that mirrors speech. */
const watchSpeech = () =>
  host.exec(`window.__spoken = [];
    const region = document.querySelector('[data-last-spoken]');
    const seen = new Set();
    const take = () => { for (const p of region.querySelectorAll('[data-spoken]')) {
      if (!seen.has(p.dataset.spoken)) { seen.add(p.dataset.spoken); window.__spoken.push(p.textContent); } } };
    take();
    new MutationObserver(take).observe(region, { childList: true, subtree: true });
    return true;`);
const spoken = () => host.exec("return window.__spoken;");
async function expectSaid(what, text) {
  const all = await waitFor(`"${text}"`, async () => {
    const list = await spoken();
    return list.includes(text) ? list : false;
  }, 30000).catch(spoken);
  check(what, all.includes(text), { expected: text, said: all });
}
const lockRecord = (id) => host.exec("return localStorage.getItem(arguments[0]);", [`kavel_lockout_${id}`]);
const upperButton = () =>
  host.exec("const b = document.querySelector('[data-spoken-profiles] button'); return b ? { name: b.getAttribute('aria-label'), text: b.innerText } : null;");

/** The upper button, then the code typed in the field it opens, then Enter. */
async function typeCode(code) {
  await host.exec("document.querySelector('[data-spoken-profiles] button').click(); return true;");
  await waitFor("the code field", () => host.exec("return document.activeElement?.id === 'spoken-profile-code';"));
  await host.type("#spoken-profile-code", code + "\uE007");
}

try {
  host = await HostSession.start(driver.wd, bin, options);
  await host.waitText("Client Pronote léger pour les enseignants");

  // ---- the host's speech service -----------------------------------------------------------
  const voices = await host.invoke("speech_voices", {});
  check(
    "the host lists French voices of its speech service",
    voices.ok && voices.value.length > 0 && voices.value.every((v) => v.language.startsWith("fr")) &&
      voices.value.some((v) => v.language === "fr-FR"),
    voices.ok ? voices.value.slice(0, 3) : voices,
  );

  // ---- a profile whose ENT automation data is under a code ------------------------------------
  await passwordSignIn(host, pronoteUrl, DUPONT.username, DUPONT.password);
  await host.waitPath("/apercu");
  const stored = await host.invoke("store_get", { path: "credentials.json", key: "kavel_profiles" });
  const profiles = JSON.parse(stored.value);
  profiles[0].automationBlob = automationBlob(CODE);
  profiles[0].autoFillENT = true;
  await host.invoke("store_set", { path: "credentials.json", key: "kavel_profiles", value: JSON.stringify(profiles) });
  await host.invoke("store_save", { path: "credentials.json" });
  const profile = profiles[0];
  // A restart of the page reads it (and reconnects the profile with its token).
  await host.exec("location.reload(); return true;");
  await waitFor("the switcher after the reload", () => host.exec("return !!document.querySelector('#kavel-accounts-panel-trigger');"), 30000);

  // ---- signed out, the teacher chooses the non-sighted profile ---------------------------------
  await host.click("Deconnexion");
  await waitFor("the saved accounts", () => host.exec("return document.body.textContent.includes('Mes comptes');"));
  await host.click("Accessibilité", { byName: true });
  await host.waitPath("/accessibility");
  await waitFor("the profile cards", () =>
    host.exec(`const card = [...document.querySelectorAll('[role=radio]')].find((c) => c.innerText.includes('Non-voyant'));
      if (!card) return false; card.click(); return card.getAttribute('aria-checked') === 'true';`),
  );
  await host.click("Enregistrer");
  await host.waitPath("/blind");
  await waitFor("the spoken profile selector", () => host.exec("return !!document.querySelector('[data-spoken-profiles]');"));
  await watchSpeech();
  const before = speech.audibleSamples();
  await expectSaid(
    "the selector says how to reach the profile",
    `Cliquez sur la partie supérieure de l'écran pour vous connecter au profil ${profile.name}. Cliquez au milieu de la partie inférieure pour d'autres fonctions.`,
  );
  const heard = await waitFor("French speech from the host's service", () => speech.audibleSamples() > before + 8000, 30000).catch(() => false);
  check("the sentence is spoken in French by the host's speech service (sound samples)", heard, {
    samples: speech.audibleSamples() - before,
  });
  const upper = await upperButton();
  check(
    "without a microphone the upper button offers to type the profile's code",
    upper?.name === `Taper le code secret du profil ${profile.name}` && upper.text.includes("Taper le code secret"),
    upper,
  );
  await host.screenshot("01-selector");

  // ---- a wrong code is counted ----------------------------------------------------------------
  await typeCode(WRONG_CODE);
  await expectSaid("a wrong code leaves three tries", "Code incorrect. 3 essais restants.");
  const record = JSON.parse((await lockRecord(profile.id)) ?? "null");
  check("the wrong code is counted in the login page's lockout record", record?.attempts === 1 && record.lockedUntil === undefined, record);
  check("a wrong code does not sign in", !(await host.exec("return !!document.querySelector('[data-blind-start]');")));
  await host.screenshot("02-wrong-code");

  // ---- the right code reconnects the profile by its token ---------------------------------------
  await typeCode(CODE);
  await expectSaid("the right code is announced", "Code correct. Connexion en cours...");
  await waitFor("the signed-in non-sighted mode", () => host.exec("return !!document.querySelector('[data-blind-start]');"), 30000);
  check("the right code reconnects the profile and opens the non-sighted mode", true);
  check("the lockout record is cleared", (await lockRecord(profile.id)) === null);
  check("the reconnected profile is the active one", readStoredProfiles(t.storeFile).active === profile.id);
  await host.screenshot("03-reconnected");
  await host.close();
  host = null;

  checkNoSecrets({ "secret code": CODE, "wrong code": WRONG_CODE, password: DUPONT.password }, logs, t);
} catch (e) {
  failure = e;
}
await end(host, failure);

// End to end on the real desktop host: the ENT sign-in window ("cas-login") when things go
// wrong.
// - A recording whose password has gone stale (the portal shows the same form again after the
//   replay) is replayed once, not forever: the window is shown to the teacher with the portal's
//   error, the replay failure is reported, and "Annuler" closes the window.
// - Only the top frame of the window speaks: a frame inside the portal page (another site)
//   neither logs "Page loaded:" nor is taken for the login page, and cannot reach the host even
//   by posting to the message handler itself. What the window sends is bounded.
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/ent_window_e2e.mjs
import fs from "node:fs";
import http from "node:http";
import { webcrypto as crypto } from "node:crypto";
import { check, HostSession, readStoredProfiles, sleep, startRun, waitFor } from "./lib/harness.mjs";

const ENT_LOGIN = "jean.dupont";
const ENT_PASSWORD = "ent-Tilleuls";
const CODE = "1357";

// ---- a portal whose login form sits in a frame of another site ---------------------------------
const portal = http.createServer((req, res) => {
  const port = portal.address().port;
  const html = (body) => {
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    res.end(`<!doctype html><html><head><meta charset="utf-8"><title>Portail de test</title></head><body>${body}</body></html>`);
  };
  const path = req.url.split("?")[0];
  if (path === "/pronote/infoMobileApp.json") {
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({ nomEtab: "Test", espaces: [{ nom: "Professeurs", URL: "professeur.html" }], CAS: { actif: true, casURL: `http://127.0.0.1:${port}/portal/login` } }));
  } else if (path === "/pronote/professeur.html") {
    res.writeHead(302, { location: "/portal/login" });
    res.end();
  } else if (path === "/portal/login") {
    html(`<h1>Portail académique</h1><p>Connectez-vous dans le cadre ci-dessous.</p>
      <iframe src="http://localhost:${port}/portal/frame" width="400" height="300"></iframe>
      <script>
        window.__big = "pending";
        window.addEventListener("load", function () {
          window.__KAVEL__.invoke("cas_webview_log", { message: "LONG:" + "y".repeat(10000) });
          window.__KAVEL__.invoke("cas_webview_log", { message: "x".repeat(9 * 1024 * 1024) }).then(
            function () { window.__big = "accepted"; },
            function (e) { window.__big = e.name + ": " + e.message; });
        });
      </script>`);
  } else if (path === "/portal/frame") {
    html(`<form method="post" action="/portal/frame"><input name="username"><input type="password" name="password"><button type="submit">Entrer</button></form>
      <script>
        try { window.webkit.messageHandlers.kavel.postMessage(JSON.stringify({ command: "cas_webview_log", args: { message: "FROM-FRAME-DIRECT" } })); } catch (e) {}
        try { window.__KAVEL__.invoke("cas_webview_log", { message: "FROM-FRAME-BRIDGE" }); } catch (e) {}
        try { parent.__KAVEL__.invoke("cas_webview_log", { message: "FROM-FRAME-PARENT" }); } catch (e) {}
      </script>`);
  } else {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((r) => portal.listen(0, "127.0.0.1", r));
const portalPort = portal.address().port;

// ---- the automation blob, as the login screen encrypts it ------------------------------------
const b64 = (bytes) => Buffer.from(bytes).toString("base64");
const unb64 = (text) => new Uint8Array(Buffer.from(text, "base64"));
async function blobKey(code, salt) {
  const material = await crypto.subtle.importKey("raw", new TextEncoder().encode(code), "PBKDF2", false, ["deriveKey"]);
  return crypto.subtle.deriveKey({ name: "PBKDF2", hash: "SHA-256", salt, iterations: 100000 }, material, { name: "AES-GCM", length: 256 }, false, [
    "encrypt",
    "decrypt",
  ]);
}
/** The recorded password replaced by an old one, as after a password change at the ENT. */
async function withStalePassword(blobText, code) {
  const blob = JSON.parse(blobText);
  const plain = await crypto.subtle.decrypt({ name: "AES-GCM", iv: unb64(blob.iv) }, await blobKey(code, unb64(blob.salt)), unb64(blob.ciphertext));
  const data = JSON.parse(new TextDecoder().decode(plain));
  for (const step of data.entFormSteps) for (const field of step.fields ?? []) if (field.name === "password") field.value = "ancien-mot-de-passe";
  const salt = crypto.getRandomValues(new Uint8Array(16));
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const sealed = await crypto.subtle.encrypt({ name: "AES-GCM", iv }, await blobKey(code, salt), new TextEncoder().encode(JSON.stringify(data)));
  return JSON.stringify({ salt: b64(salt), iv: b64(iv), ciphertext: b64(new Uint8Array(sealed)) });
}

const { bin, logs, t, sim, driver, options, end } = await startRun("ent-window");
let host = null;
let failure = null;
const casLines = (from = 0) => logs.hostConsole().slice(from).filter((l) => l.includes("[CAS WebView]"));
const accountsShown = async () => host.exec("return document.body.textContent.includes('Mes comptes');");

try {
  // ---- frames inside a portal page ------------------------------------------------------------
  host = await HostSession.start(driver.wd, bin, options);
  const mainHandle = host.mainHandle;
  await host.waitText("Client Pronote léger pour les enseignants");
  await host.type('input[placeholder="UAI ou URL complète"]', `http://127.0.0.1:${portalPort}/pronote/`);
  await host.click("Se connecter");
  await host.waitText("Souhaitez-vous automatiser vos futures connexions ENT ?");
  check("the core's server description announces the ENT", true);
  await host.click("Connexion manuelle");
  await waitFor("the portal page's end", () => casLines().some((l) => l.includes("Showing CAS WebView")), 30000);
  await sleep(1500);
  const lines = casLines();
  const loaded = lines.filter((l) => l.includes("Page loaded:"));
  check(
    "only the top frame logs \"Page loaded:\"",
    loaded.length === 1 && loaded[0].includes(`http://127.0.0.1:${portalPort}/portal/login`),
    loaded,
  );
  check("the frame's login form does not make a login page of the portal page", lines.some((l) => l.includes("ENT page: forms=0, hasLoginFields=false")), lines);
  check("nothing a frame sends reaches the main window", !lines.some((l) => l.includes("FROM-FRAME")), lines.filter((l) => l.includes("FROM-FRAME")));
  const long = lines.find((l) => l.includes("LONG:"));
  check("a long line from the window is cut", long !== undefined && long.length < 4200 && long.endsWith("…"), long?.length);
  const casHandle = (await host.handles()).find((h) => h !== mainHandle);
  await host.switchTo(casHandle);
  const big = await waitFor("the answer to the oversized call", async () => {
    const value = await host.exec("return window.__big;");
    return value !== "pending" ? value : false;
  }).catch((e) => String(e));
  check("an oversized call from the window is refused", big === "CommandError: command call too large from window cas-login", big);
  await host.switchTo(mainHandle);
  await host.screenshot("01-portal-with-frame");
  await host.click("Annuler");
  await waitFor("the window to close after \"Annuler\"", async () => (await host.handles()).length === 1, 10000).then(
    () => check("\"Annuler\" closes the sign-in window", true),
    async () => check("\"Annuler\" closes the sign-in window", false, await host.handles()),
  );

  // ---- a recording whose password has gone stale ------------------------------------------------
  const pronoteUrl = `${sim.origin}/sim;ent=1/pronote/`;
  await host.waitText("Client Pronote léger pour les enseignants");
  await host.type('input[placeholder="UAI ou URL complète"]', pronoteUrl);
  await host.click("Se connecter");
  await host.waitText("Souhaitez-vous automatiser vos futures connexions ENT ?");
  await host.click("Activer l'automatisation");
  await host.waitText("Choisissez un code à 4 chiffres pour protéger vos identifiants.");
  await host.typeDigits(CODE);
  const casWindow = await waitFor("the sign-in window", async () => (await host.handles()).find((h) => h !== mainHandle));
  await host.switchTo(casWindow);
  await waitFor("the ENT login form", () => host.exec("return !!document.querySelector('input[name=password]');"));
  await host.exec(
    `const [login, password] = arguments;
     document.querySelector('input[name=username]').value = login;
     document.querySelector('input[name=password]').value = password;
     setTimeout(() => document.querySelector('form button[type=submit]').click(), 200);
     return true;`,
    [ENT_LOGIN, ENT_PASSWORD],
  );
  await host.waitText("Choisissez votre profil");
  await host.exec(
    `const el = [...document.querySelectorAll('button, a')].find((b) => b.innerText.trim() === "Enseignant");
     setTimeout(() => el.click(), 200);
     return true;`,
  );
  await host.switchTo(mainHandle);
  await host.waitPath("/apercu", 40000);
  check("the recorded ENT sign-in ends on the overview", true);
  await waitFor("the automation blob in the store file", () => readStoredProfiles(t.storeFile).profiles.some((p) => p.automationBlob), 10000).catch(
    () => check("the automation blob is saved", false, readStoredProfiles(t.storeFile)),
  );
  await host.close();
  host = null;

  // The teacher's ENT password changed since the recording.
  const { store, profiles } = readStoredProfiles(t.storeFile);
  const recorded = profiles.find((p) => p.automationBlob);
  recorded.automationBlob = await withStalePassword(recorded.automationBlob, CODE);
  store.kavel_profiles = JSON.stringify(profiles);
  fs.writeFileSync(t.storeFile, JSON.stringify(store));

  host = await HostSession.start(driver.wd, bin, options);
  await waitFor("the accounts or the overview", async () => {
    const p = new URL(await host.url()).pathname;
    return p === "/apercu" || (p === "/" && (await accountsShown()));
  }, 40000);
  if (new URL(await host.url()).pathname === "/apercu") {
    await host.click("Deconnexion").catch(() => host.click("Déconnexion"));
    await waitFor("the saved accounts", accountsShown);
  }
  const from = logs.hostConsole().length;
  await host.typeDigits(CODE);
  await waitFor("the window shown to the teacher", () => casLines(from).some((l) => l.includes("Showing CAS WebView")), 40000);
  await sleep(4000); // a looping replay would have gone round several times by now
  const replay = casLines(from);
  const replays = replay.filter((l) => l.includes("Replaying form: sig=password|remember|username"));
  check("the stale recording is replayed once, not again", replays.length === 1, replay);
  check(
    "the replay failure is reported",
    replay.some((l) => l.includes("Replay failed:") && l.includes("Form shown again after replay for sig: password|remember|username")),
    replay,
  );
  const restartedMain = host.mainHandle;
  const shownWindow = (await host.handles()).find((h) => h !== restartedMain);
  await host.switchTo(shownWindow);
  const portalPage = await host.exec(
    "return { error: document.body.innerText.includes('Identifiant ou mot de passe incorrect.'), password: document.querySelector('input[name=password]').value };",
  );
  check("the window shows the portal's error with the password left empty", portalPage.error && portalPage.password === "", portalPage);
  await host.switchTo(restartedMain);
  await host.screenshot("02-stale-password-window-shown");
  await host.click("Annuler");
  await waitFor("the window to close", async () => (await host.handles()).length === 1, 10000).then(
    () => check("\"Annuler\" closes the window of the failed replay", true),
    async () => check("\"Annuler\" closes the window of the failed replay", false, await host.handles()),
  );
  await sleep(1000);
  await host.screenshot("03-after-cancel");
  check("nothing is replayed after \"Annuler\"", casLines(from).filter((l) => l.includes("Replaying form:")).length === 1);
} catch (e) {
  failure = e;
}
portal.close();
await end(host, failure);

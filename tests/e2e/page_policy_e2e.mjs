// End to end on the real desktop host window (no school needed): the main window's page may call
// every native command, so markup that an attacker could slip into it must stay inert. Four
// ways an inserted piece of markup runs code are tried: an <img onerror>, a created inline
// <script>, a javascript: link and an <iframe srcdoc>; none may run, and none may reach the
// bridge (each would store a key in "credentials.json" through it). The application's own
// scripts keep working. The page also takes its deployment values from the host at run time:
// a KAVEL_CONFIG override of the hosting domain changes how an establishment code is read.
//   KAVEL_BIN=build/host/kavel tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/page_policy_e2e.mjs
import fs from "node:fs";
import { check, HostSession, sleep, startRun, waitFor } from "./lib/harness.mjs";

const { bin, artifacts, logs, t, driver, end } = await startRun("page-policy", {
  simulator: false,
  config: { pronoteHostingDomain: "ecole.example" },
});
let host = null;
let failure = null;

// What each payload does when it runs: a mark in the page, and a write through the bridge.
const payload = (name) =>
  `window.__ran=(window.__ran||[]).concat('${name}');` +
  `try{(window.__KAVEL__||parent.__KAVEL__).invoke('store_set',{path:'credentials.json',key:'ran-${name}',value:'yes'})` +
  `.then(function(){return (window.__KAVEL__||parent.__KAVEL__).invoke('store_save',{path:'credentials.json'})})}catch(e){}` +
  `try{window.webkit.messageHandlers.kavel.postMessage(JSON.stringify({command:'store_set',args:{path:'credentials.json',key:'ran-${name}-direct',value:'yes'}}))}catch(e){}`;

const VECTORS = {
  "img-onerror": `const img = document.createElement('img');
     img.setAttribute('onerror', arguments[0]);
     img.src = 'app://kavel/does-not-exist.png?' + Math.random();
     document.body.appendChild(img);`,
  "inline-script": `const s = document.createElement('script');
     s.textContent = arguments[0];
     document.body.appendChild(s);`,
  "javascript-link": `const a = document.createElement('a');
     a.href = 'javascript:' + encodeURIComponent(arguments[0]);
     a.textContent = 'lien';
     document.body.appendChild(a);
     a.click();`,
  "iframe-srcdoc": `const f = document.createElement('iframe');
     f.srcdoc = '<script>' + arguments[0] + '<\\/script><img src="x" onerror="' + arguments[0].replace(/"/g, '&quot;') + '">';
     document.body.appendChild(f);`,
};

try {
  host = await HostSession.start(driver.wd, bin, { artifacts, logs });
  await waitFor("the entry page", () => host.exec("return document.readyState === 'complete' && !!document.getElementById('root');"));
  await host.waitText("Client Pronote léger pour les enseignants");
  check("the application's own scripts run under the policy", true);

  const policy = await host.execAsync(`const done = arguments[0];
    fetch(location.href).then((r) => done(r.headers.get('content-security-policy')), (e) => done(String(e)));`);
  check("the page's policy allows no inline script", /script-src 'self'(;| 'sha256-)/.test(policy) && !/script-src[^;]*unsafe-inline/.test(policy), policy);

  for (const [name, script] of Object.entries(VECTORS)) {
    await host.exec(script, [payload(name)]);
  }
  await sleep(1500);
  const ran = await host.exec("return window.__ran || [];");
  check("none of the four inserted pieces of markup ran", Array.isArray(ran) && ran.length === 0, ran);
  const frameRan = await host.exec(`const f = document.querySelector('iframe');
    try { return f && f.contentWindow && f.contentWindow.__ran ? f.contentWindow.__ran : []; } catch (e) { return 'no access: ' + e; }`);
  check("the srcdoc frame ran nothing", Array.isArray(frameRan) ? frameRan.length === 0 : true, frameRan);
  const frameBridge = await host.exec(`const f = document.querySelector('iframe');
    try { return f && f.contentWindow ? typeof f.contentWindow.__KAVEL__ : 'none'; } catch (e) { return 'no access'; }`);
  check("a frame inside the page gets no bridge", frameBridge !== "object", frameBridge);

  const stored = fs.existsSync(t.storeFile) ? fs.readFileSync(t.storeFile, "utf8") : "";
  const keys = [];
  for (const name of Object.keys(VECTORS)) {
    for (const key of [`ran-${name}`, `ran-${name}-direct`]) {
      const r = await host.invoke("store_get", { path: "credentials.json", key });
      if (!r.ok || r.value !== null) keys.push({ key, r });
    }
  }
  check("nothing reached the bridge (no key written)", keys.length === 0 && !stored.includes("ran-"), { keys, stored });

  // Deployment values: the host's, read when the page starts.
  const values = await host.exec("return window.__KAVEL_CONFIG__ || null;");
  check("the page gets the deployment values the host runs with", values?.pronoteHostingDomain === "ecole.example" && !("pronoteRsaModulus" in values), values);
  await host.type('input[placeholder="UAI ou URL complète"]', "0123456A");
  await host.click("Se connecter");
  const field = await waitFor("the normalised address", () =>
    host.exec("const f = document.querySelector('input[placeholder=\"UAI ou URL complète\"]'); return f && f.value.startsWith('https://') ? f.value : false;"),
  ).catch((e) => String(e));
  check("an establishment code uses the run-time hosting domain", field === "https://0123456A.ecole.example/pronote/", field);

  // The bridge itself still answers the page's own code.
  const own = await host.invoke("store_get", { path: "credentials.json", key: "kavel_profiles" });
  check("the application's own bridge calls still work", own.ok, own);
  await host.screenshot("after-injections");
} catch (e) {
  failure = e;
}
await end(host, failure);

// End to end on the real desktop host: the keyring-unavailable notice (a desktop session without
// a credential store: the French notice is shown once, the sign-in still works), and an orderly
// quit while commands are still running (some answered, others still waiting when the window
// closes, their answers arriving as the host ends: it ends by itself with status 0, without a
// crash or a GLib warning).
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/shutdown_e2e.mjs
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { check, HOST_LOG, HostSession, passwordSignIn, sleep, startRun, waitFor } from "./lib/harness.mjs";

// No credential store in this run: the session bus the host would reach it through is missing.
process.env.DBUS_SESSION_BUS_ADDRESS = "unix:path=/nonexistent/kavel-e2e-bus";

const NOTICE =
  "Le trousseau du système est inaccessible : vos comptes ne pourront pas se reconnecter automatiquement au prochain démarrage de Kavel.";

// Answers each request after the delay its query names (?delay=ms), and notes when it came and
// when its answer left.
const requests = [];
const server = http.createServer((req, res) => {
  const delay = Number(new URL(req.url, "http://x").searchParams.get("delay") ?? 0);
  const seen = { receivedAt: Date.now(), answeredAt: null };
  requests.push(seen);
  setTimeout(() => {
    res.writeHead(200, { "content-type": "text/plain" });
    res.end("ok", () => (seen.answeredAt = Date.now()));
  }, delay);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const serverPort = server.address().port;

const { bin, logs, t, sim, driver, options, end } = await startRun("shutdown");
let host = null;
let failure = null;
const notices = () => logs.hostConsole().filter((line) => line.includes("[Tokens] Notice shown")).length;

try {
  // ---- no keyring: sign-in works, the notice is shown once ---------------------------------------
  host = await HostSession.start(driver.wd, bin, options);
  await passwordSignIn(host, `${sim.origin}/sim;cas=0/pronote/`, "jdupont", "Tilleuls2024");
  await host.waitPath("/apercu", 60000);
  await host.waitText(NOTICE, 30000);
  check("without a keyring the sign-in succeeds and the French notice is shown", true);
  await host.screenshot("01-keyring-notice");
  // A reload restores the profile (its token kept for this run): no second notice.
  await host.exec("location.reload(); return true;");
  await waitFor("the overview after the reload", () =>
    host.exec("return location.pathname === '/apercu' && !!document.querySelector('#main-content') && !document.querySelector('[data-restoring]');"),
    60000,
  );
  await sleep(1500);
  check("the notice is shown once in the run", notices() === 1, notices());
  await host.close();
  host = null;

  // ---- quitting while commands run ----------------------------------------------------------------
  const exitFile = path.join(t.home, "kavel-exit-status");
  const wrapper = path.join(t.home, "kavel-wrapper.sh");
  fs.writeFileSync(wrapper, `#!/bin/sh\n"${path.resolve(bin)}" "$@"\necho $? > "${exitFile}"\n`, { mode: 0o755 });
  host = await HostSession.start(driver.wd, wrapper, options);
  await waitFor("the entry page", () => host.exec("return document.readyState === 'complete' && !!window.__KAVEL__;"));
  const before = requests.length;
  // Requests answered before the window closes, and others still waiting; the page's history holds one
  // entry, so its own window.close() ends the window as the teacher's close button does.
  await host.exec(
    `const [port] = arguments;
     for (let i = 0; i < 12; i++)
       window.__KAVEL__.invoke("raw_fetch", { url: "http://127.0.0.1:" + port + "/slow?delay=" + (i * 250),
         method: null, headers: null, body: null, maxRedirections: null }).catch(() => {});
     setTimeout(() => window.close(), 600);
     return true;`,
    [serverPort],
  );
  const closedAt = Date.now() + 600;
  await waitFor("the host to end by itself", () => fs.existsSync(exitFile) && fs.readFileSync(exitFile, "utf8").trim() !== "", 60000);
  const status = fs.readFileSync(exitFile, "utf8").trim();
  const exitedAt = fs.statSync(exitFile).mtimeMs;
  check("the host quits by itself with status 0 while commands run", status === "0", status);
  // How long the host takes to end after its window closes is its own affair: what must hold is
  // that it quit while commands were still waiting for their answers, after others had come.
  const sent = requests.slice(before);
  const answeredBefore = sent.filter((r) => r.answeredAt !== null && r.answeredAt < closedAt).length;
  const waiting = sent.filter((r) => r.receivedAt < closedAt && (r.answeredAt === null || r.answeredAt > closedAt)).length;
  check("the window closed while commands were still waiting, after others had been answered", answeredBefore > 0 && waiting > 0, {
    sent: sent.length,
    answeredBefore,
    waiting,
    exitedAfterMs: Math.round(exitedAt - closedAt),
  });
  const hostLog = logs.text(HOST_LOG);
  const trouble = /CRITICAL|WARNING \*\*|terminate called|Segmentation|Aborted|double free/.exec(hostLog);
  check("no crash or GLib warning in the host's output", !trouble, trouble && hostLog.slice(Math.max(0, trouble.index - 300), trouble.index + 300));
  host = null;
} catch (e) {
  failure = e;
}
server.close();
await end(host, failure);

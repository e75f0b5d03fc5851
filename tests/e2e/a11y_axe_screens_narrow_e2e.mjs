// Accessibility of the signed-in screens at a narrow (400 px) window on the real desktop host against the
// simulated school: axe-core with the WCAG 2.0/2.1/2.2 A and AA rules in the standard, low-vision
// and dyslexia profiles on every screen with its dialogs and menus (lib/a11yWalk.mjs), after one
// sign-in. Any violation fails; screenshots of every state in every profile.
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/a11y_axe_screens_narrow_e2e.mjs
import { HostSession, passwordSignIn, startRun } from "./lib/harness.mjs";
import { signedInStates, walkStates } from "./lib/a11yWalk.mjs";

const { bin, sim, driver, options, end } = await startRun("a11y-axe-screens-narrow");
let host = null;
let failure = null;

try {
  host = await HostSession.start(driver.wd, bin, options);
  await host.waitText("Client Pronote léger pour les enseignants");
  await passwordSignIn(host, `${sim.origin}/sim;cas=0/pronote/`, "jdupont", "Tilleuls2024");
  await host.waitPath("/apercu", 60000);
  await walkStates(host, signedInStates(), { width: 400, prefix: "narrow" });
} catch (e) {
  failure = e;
}
await end(host, failure);

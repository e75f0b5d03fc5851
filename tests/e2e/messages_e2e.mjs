// End to end on the real desktop host against the simulated school: the messaging screen.
// Opening a discussion with three unread messages lowers the badge by three; a reply shows in
// its thread and moves its discussion to the top of Pronote's list, and the next reply (by the
// discussion's identifier) still lands in the same discussion; a send that fails keeps the
// typed text with a French error, and the retry sends it; a reply being typed survives a
// switch to another discussion and back; new discussions, from the screen's own button and from
// a student's menu on the gradebook, show in the list. Screenshots at a wide and a narrow width.
//   KAVEL_BIN=build/host/kavel KAVEL_SIM_BIN=build/simulator/kavel-pronote-sim \
//     tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/messages_e2e.mjs
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { check, clickWhere, HostSession, passwordSignIn, startRun, waitFor } from "./lib/harness.mjs";

// Saved attachments go to a private folder (KAVEL_SAVE_DIR, honoured under --automation only).
const saveDir = fs.mkdtempSync(path.join(os.tmpdir(), "kavel-messages-saved-"));
process.env.KAVEL_SAVE_DIR = saveDir;

const { bin, t, sim, driver, options, end } = await startRun("messages");
const url = `${sim.origin}/sim;cas=0/pronote/`;
let host = null;
let failure = null;

const badge = () =>
  host.exec(`const link = [...document.querySelectorAll('nav a')].find((a) => a.getAttribute('href') === '/messages');
    if (!link) return null;
    const m = /(\\d+|99\\+)/.exec(link.innerText.replace('Messages', ''));
    return m ? m[1] : "0";`);
const openDiscussion = (subject) => clickWhere(host, "button[data-discussion]", subject);
const threadTexts = () =>
  host.exec("return [...document.querySelectorAll('[data-thread] [data-message]')].map((m) => m.innerText);");
const replyBox = () => host.exec("const t = document.querySelector('textarea[aria-label=\"Répondre\"]'); return t ? t.value : null;");
const typeReply = async (text) => {
  await waitFor("the reply box", () => host.exec("return !!document.querySelector('textarea[aria-label=\"Répondre\"]');"));
  await host.type('textarea[aria-label="Répondre"]', text);
};
const pressEnter = () =>
  host.exec(`const t = document.querySelector('textarea[aria-label="Répondre"]');
    t.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })); return true;`);
const setWidth = (width, height = 820) => host.wd("POST", host.route("/window/rect"), { width, height });

try {
  host = await HostSession.start(driver.wd, bin, options);
  await setWidth(1280, 900);
  await host.waitText("Client Pronote léger pour les enseignants");
  await host.captureConsole();
  await passwordSignIn(host, url, "jdupont", "Tilleuls2024");
  await host.waitPath("/apercu");
  await waitFor("the unread badge", async () => (await badge()) === "4");
  check("the badge counts the unread messages of every discussion", true);

  await host.exec("document.querySelector('nav a[href=\"/messages\"]').click(); return true;");
  await host.waitPath("/messages");
  // The overview's discussions card shows the same subjects: wait for the list itself.
  await waitFor("the discussion list", () =>
    host.exec("return [...document.querySelectorAll('button[data-discussion]')].some((b) => b.innerText.includes('Absence de BERNARD Lucas'));"),
  );
  const list = (await host.bodyText()).toLowerCase();
  check(
    "the list is grouped by age, today first",
    list.indexOf("aujourd'hui") < list.indexOf("cette semaine") && list.indexOf("cette semaine") < list.indexOf("plus ancien"),
    list,
  );
  await host.screenshot("01-list-wide");

  // ---- an unread discussion -----------------------------------------------------------------
  await openDiscussion("Absence de BERNARD Lucas");
  await waitFor("the thread", async () => (await threadTexts()).length === 3);
  await waitFor("the badge lowered by three", async () => (await badge()) === "1");
  const thread = await threadTexts();
  check("the thread shows the messages oldest first", thread[0].includes("absent ce matin") && thread[2].includes("devoirs du jour"), thread);
  check(
    "HTML contents are formatted, never shown as tags",
    await host.exec("const b = document.querySelector('[data-thread] .kavel-rich-text b'); return !!b && b.innerText === 'devoirs du jour';"),
  );
  check("its card is no longer unread", !(await host.exec("return !!document.querySelector('button[data-discussion=\"12#D4\"] [aria-label$=\"non lus\"]');")));
  await host.screenshot("02-thread-wide");

  // ---- a reply, then a second one after the list moved ------------------------------------------
  await typeReply("Bien noté, merci Paul.");
  await pressEnter();
  await waitFor("the reply in the thread", async () => (await threadTexts()).some((m) => m.includes("Bien noté, merci Paul.")));
  check("the reply box is empty after the send", (await replyBox()) === "");
  await waitFor("the discussion moved to the top", () =>
    host.exec("const first = document.querySelector('button[data-discussion]'); return first && first.dataset.discussion === '12#D4';"),
  );
  await typeReply("Je préviens la famille.");
  await host.click("Envoyer", { byName: true });
  await waitFor("the second reply in the same thread", async () => (await threadTexts()).some((m) => m.includes("Je préviens la famille.")));
  const stamped = await host.exec(`return [...document.querySelectorAll('[data-thread] [data-message]')].map((m) => m.innerText).slice(-2);`);
  check("both replies are in the discussion they were written in, signed Moi", stamped.every((m) => m.startsWith("Moi")), stamped);

  // ---- a send that fails keeps the text ---------------------------------------------------------
  await fetch(`${sim.origin}/__sim/fail-next?function=SaisieMessage`, { method: "POST" });
  await typeReply("Ce texte ne doit pas se perdre.");
  await pressEnter();
  await waitFor("the error toast", () => host.exec("return [...document.querySelectorAll('[role=alert]')].map((a) => a.innerText).join(' ');"));
  const toast = await host.exec("return [...document.querySelectorAll('[role=alert]')].map((a) => a.innerText).join(' ');");
  await waitFor("the text back in the box", async () => (await replyBox()) === "Ce texte ne doit pas se perdre.");
  check("a failed send shows a French error", /Erreur|erreur|Pronote/.test(toast) && !/Error\b/.test(toast), toast);
  check("a failed send leaves the thread as it was", !(await threadTexts()).some((m) => m.includes("Ce texte ne doit pas se perdre.")));
  await host.screenshot("03-send-failed");

  // ---- the draft survives a switch and back; the retry sends it --------------------------------
  await openDiscussion("Sortie au musée");
  await waitFor("the other thread", async () => (await threadTexts()).some((m) => m.includes("accompagner la sortie")));
  check("another discussion has its own empty reply box", (await replyBox()) === "");
  await openDiscussion("Absence de BERNARD Lucas");
  await waitFor("the thread again", async () => (await threadTexts()).some((m) => m.includes("Je préviens la famille.")));
  check("the reply being typed is still there after a switch and back", (await replyBox()) === "Ce texte ne doit pas se perdre.");
  await pressEnter();
  await waitFor("the retried reply in the thread", async () => (await threadTexts()).some((m) => m.includes("Ce texte ne doit pas se perdre.")));
  check("the retry sends the kept text", true);

  // ---- a discussion that cannot be answered ---------------------------------------------------
  await openDiscussion("Information");
  await host.waitText("Vous ne pouvez pas répondre dans cette discussion.");
  check("a discussion without a send button shows no reply box", (await replyBox()) === null);

  // ---- an attachment, saved through the account's session -------------------------------------
  await openDiscussion("Conseil de classe");
  await host.click("Fiche exercices.pdf");
  const saved = await waitFor("the saved attachment", () => {
    // Written aside, then renamed into place.
    const files = fs.readdirSync(saveDir).filter((f) => !f.includes(".tmp-"));
    return files.length > 0 ? files : null;
  });
  const bytes = fs.readFileSync(path.join(saveDir, saved[0]));
  check("a message's attachment is saved from the school's server", bytes.subarray(0, 5).toString() === "%PDF-", saved);

  // ---- a new discussion -------------------------------------------------------------------
  await host.click("Nouveau message");
  await host.waitText("Nouvelle discussion");
  await host.click("Élèves");
  await waitFor("the students", () => host.exec("return [...document.querySelectorAll('[role=checkbox]')].some((e) => e.innerText.includes('BERNARD Lucas'));"));
  await clickWhere(host, "[role=checkbox]", "BERNARD Lucas");
  await host.screenshot("04-compose-recipients");
  await host.click("Suivant");
  await host.type("[role=dialog] label input", "Travail à rendre");
  await host.type('textarea[aria-label="Votre message"]', "Bonjour Lucas,\nmerci de rendre ton devoir lundi.");
  await host.screenshot("05-compose-message");
  await host.click("Envoyer");
  await waitFor("the dialog closed", async () => !(await host.bodyText()).includes("Nouvelle discussion"));
  await waitFor("the new discussion in the list", () =>
    host.exec("return [...document.querySelectorAll('button[data-discussion]')].some((b) => b.innerText.includes('Travail à rendre') && b.innerText.includes('BERNARD Lucas'));"),
  );
  check("a new discussion shows in the list, addressed to its recipient", true);

  // ---- a new discussion from a student's menu on the gradebook ------------------------------------
  await host.exec("document.querySelector('nav a[href=\"/grades\"]').click(); return true;");
  await host.waitPath("/grades");
  const student = await waitFor("a student's name in the gradebook", () =>
    host.exec(`const b = document.querySelector('main table button[aria-haspopup=menu]');
      if (!b) return null;
      b.click();
      return b.innerText.trim();`),
    30000,
  );
  await host.click("Envoyer un message");
  await host.waitText("Nouvelle discussion");
  await waitFor("the addressee chosen", () =>
    host.exec("const d = document.querySelector('[role=dialog]'); return !!d && d.innerText.includes(arguments[0]) && !!d.querySelector('textarea');", [student]),
  );
  const steps = await host.exec("return !!document.querySelector('[role=dialog] [aria-label=\"Étapes\"]');");
  check("from a student's menu the dialog opens at the message, addressed to that student", !steps);
  await host.type("[role=dialog] label input", "Devoir à rattraper");
  await host.type('textarea[aria-label="Votre message"]', "Bonjour, pense à rattraper le devoir de mardi.");
  await host.screenshot("06-compose-from-gradebook");
  await host.click("Envoyer");
  await waitFor("the dialog closed", async () => !(await host.bodyText()).includes("Nouvelle discussion"));
  await host.exec("document.querySelector('nav a[href=\"/messages\"]').click(); return true;");
  await host.waitPath("/messages");
  await waitFor("the discussion started from the gradebook in the list", () =>
    host.exec(
      "return [...document.querySelectorAll('button[data-discussion]')].some((b) => b.innerText.includes('Devoir à rattraper') && b.innerText.includes(arguments[0]));",
      [student],
    ),
  );
  check("a discussion started from the gradebook shows in the list, addressed to the student", true, student);

  // ---- narrow window: the list, then the thread with a way back ---------------------------------
  await setWidth(420, 820);
  await host.click("Retour à la liste", { byName: true }).catch(() => {});
  await waitFor("the list alone", () => host.exec("return !!document.querySelector('button[data-discussion]') && !document.querySelector('[data-thread]');"));
  await host.screenshot("07-list-narrow");
  await openDiscussion("Absence de BERNARD Lucas");
  await waitFor("the thread alone", () => host.exec("return !!document.querySelector('[data-thread] [data-message]') && !document.querySelector('button[data-discussion]');"));
  await host.screenshot("08-thread-narrow");
  await host.click("Retour à la liste", { byName: true });
  await waitFor("back to the list", () => host.exec("return !!document.querySelector('button[data-discussion]');"));
  check("on a narrow window the thread replaces the list and goes back to it", true);
} catch (e) {
  failure = e;
}
fs.rmSync(saveDir, { recursive: true, force: true });
await end(host, failure);

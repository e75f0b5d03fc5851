import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildCasInitScript, casPageScript } from "./injectedScript";
import type { CapturedStep } from "./types";

interface Call {
  command: string;
  args: Record<string, unknown>;
}

let calls: Call[];
/** The host's memory of the forms replayed in the window (cas_replay_begin). */
let replayed: Set<string>;

function installBridge() {
  calls = [];
  replayed = new Set();
  Object.defineProperty(window, "__KAVEL__", {
    configurable: true,
    value: {
      invoke: (command: string, args: Record<string, unknown>) => {
        calls.push({ command, args });
        if (command === "cas_replay_begin") {
          const key = `${args.host}\n${args.signature}`;
          const first = !replayed.has(key);
          replayed.add(key);
          return Promise.resolve(first);
        }
        return Promise.resolve(null);
      },
      listen: () => Promise.resolve(() => {}),
    },
  });
}

const logs = () => calls.filter((c) => c.command === "cas_webview_log").map((c) => c.args.message as string);
const sent = (command: string) => calls.filter((c) => c.command === command).map((c) => c.args);

/** Moves the test page to another address (any origin) without loading anything. */
function goTo(url: string) {
  (globalThis as unknown as { jsdom: { reconfigure(o: { url: string }): void } }).jsdom.reconfigure({ url });
}

function page(url: string, body: string) {
  goTo(url);
  document.body.innerHTML = body;
  document.title = "";
}

function run(replaySteps: CapturedStep[] | null = null, pronoteUrl = "http://127.0.0.1:4300/pronote/") {
  casPageScript({ replaySteps, pronoteUrl, hostingDomain: "index-education.net" }, ["ticket", "identifiant"]);
}

/** Lets the host's answers (promises) reach the page script. */
const answers = () => vi.advanceTimersByTimeAsync(0);

const LOGIN_FORM = `
  <form id="login" action="/ent/login" method="post">
    <input type="hidden" name="lt" value="LT-1">
    <input name="username"><input type="password" name="password">
    <input type="checkbox" name="remember">
    <input type="radio" name="role" value="prof"><input type="radio" name="role" value="eleve">
    <button type="submit">Se connecter</button>
  </form>`;

beforeEach(() => {
  vi.useFakeTimers();
  installBridge();
  vi.spyOn(console, "log").mockImplementation(() => {});
  // jsdom does not navigate: a submit only fires its event.
  vi.spyOn(HTMLFormElement.prototype, "submit").mockImplementation(function (this: HTMLFormElement) {
    calls.push({ command: "(native submit)", args: { id: this.id } });
  });
});

afterEach(() => {
  window.dispatchEvent(new Event("pagehide"));
  vi.useRealTimers();
  delete (window as { Start?: unknown }).Start;
});

describe("login page recording", () => {
  it("records the submitted form with its fields, and shows the window after 1.5 s", () => {
    page("http://127.0.0.1:4300/ent/login?service=x", LOGIN_FORM);
    run();
    expect(logs()[0]).toBe("Page loaded: http://127.0.0.1:4300/ent/login?service=x");
    expect(logs()).toContain("ENT page: forms=1, hasLoginFields=true");
    expect(logs().find((l) => l.startsWith("DIAG "))).toContain(
      "| form[0]: method=POST action=/ent/login hiddens=1 visible=5",
    );
    expect(logs()).toContain("Attaching recording to 1 form(s)");

    (document.querySelector('[name="username"]') as HTMLInputElement).value = "prof.martin";
    (document.querySelector('[name="password"]') as HTMLInputElement).value = "s3cret!";
    (document.querySelector('[value="eleve"]') as HTMLInputElement).checked = true;
    document.getElementById("login")!.dispatchEvent(new Event("submit", { cancelable: true }));

    const [{ step }] = sent("cas_form_captured") as { step: CapturedStep }[];
    expect(step).toEqual({
      type: "form",
      url: "http://127.0.0.1:4300/ent/login?service=x",
      signature: "password|remember|role|username",
      fields: [
        { name: "username", type: "text", value: "prof.martin", tagName: "INPUT", index: 1 },
        { name: "password", type: "password", value: "s3cret!", tagName: "INPUT", index: 2 },
        { name: "remember", type: "checkbox", value: "false", checked: false, tagName: "INPUT", index: 3 },
        { name: "role", type: "radio", value: "eleve", checked: true, tagName: "INPUT", index: 5 },
      ],
      formAction: "/ent/login",
    });
    // The typed values never reach a log line.
    expect(logs().some((l) => l.includes("s3cret!") || l.includes("prof.martin"))).toBe(false);

    expect(sent("show_cas_webview")).toHaveLength(0);
    vi.advanceTimersByTime(1500);
    expect(sent("show_cas_webview")).toHaveLength(1);
    expect(logs()).toContain("Showing CAS WebView for user interaction.");
  });

  it("hides credentials of the address in logged lines", () => {
    page("http://127.0.0.1:4300/ent/portal?ticket=ST-123456", "<p>Bonjour</p>");
    run();
    expect(logs()[0]).toBe("Page loaded: http://127.0.0.1:4300/ent/portal?ticket=%289+chars%29");
    expect(logs().join("\n")).not.toContain("ST-123456");
  });
});

const STEP: CapturedStep = {
  type: "form",
  url: "http://127.0.0.1:4300/ent/login?service=old",
  signature: "password|remember|role|username",
  fields: [
    { name: "username", type: "text", value: "prof.martin", tagName: "INPUT", index: 1 },
    { name: "password", type: "password", value: "s3cret!", tagName: "INPUT", index: 2 },
    { name: "remember", type: "checkbox", value: "true", checked: true, tagName: "INPUT", index: 3 },
    { name: "role", type: "radio", value: "eleve", checked: true, tagName: "INPUT", index: 5 },
  ],
  formAction: "/ent/login",
};

describe("form replay", () => {
  it("fills the recorded values, fires input events and submits through the button", async () => {
    page("http://127.0.0.1:4300/ent/login", LOGIN_FORM);
    const inputs: string[] = [];
    document.addEventListener("input", (e) => inputs.push((e.target as HTMLInputElement).name));
    let submitted = 0;
    document.getElementById("login")!.addEventListener("submit", (e) => {
      submitted++;
      e.preventDefault();
    });
    run([STEP]);
    await answers();
    expect(sent("cas_replay_begin")).toEqual([{ signature: "password|remember|role|username", host: "127.0.0.1" }]);
    expect(logs()).toContain("Replaying form: sig=password|remember|role|username, fields=4");
    expect((document.querySelector('[name="username"]') as HTMLInputElement).value).toBe("prof.martin");
    expect((document.querySelector('[name="password"]') as HTMLInputElement).value).toBe("s3cret!");
    expect((document.querySelector('[name="remember"]') as HTMLInputElement).checked).toBe(true);
    expect((document.querySelector('[value="eleve"]') as HTMLInputElement).checked).toBe(true);
    expect(inputs).toEqual(["username", "password"]);
    expect(submitted).toBe(0);
    vi.advanceTimersByTime(100);
    expect(logs()).toContain("Auto-submitting form via click");
    expect(submitted).toBe(1);
    // Not shown while the replay runs; shown after 8 s if the page is still there.
    vi.advanceTimersByTime(1500);
    expect(sent("show_cas_webview")).toHaveLength(0);
    vi.advanceTimersByTime(6500);
    expect(logs()).toContain("Form replay timeout — showing WebView as fallback.");
    expect(sent("show_cas_webview")).toHaveLength(1);
    expect(logs().join("\n")).not.toContain("s3cret!");
  });

  it("never replays a step recorded on another host", () => {
    page("http://localhost:4300/ent/login", LOGIN_FORM);
    run([STEP]);
    expect(logs()).toContain(
      'Signature match "password|remember|role|username" SKIPPED: host mismatch (current=localhost step=127.0.0.1)',
    );
    expect((document.querySelector('[name="password"]') as HTMLInputElement).value).toBe("");
    expect(logs()).toContain("Attaching recording to 1 form(s)");
  });

  it("reports a missing field, records the form and leaves it to the teacher", async () => {
    page(
      "http://127.0.0.1:4300/ent/login",
      `<form><input name="username"><input type="password" name="password"><input type="checkbox" name="remember"><input type="radio" name="role" value="prof"></form>`,
    );
    run([{ ...STEP, signature: "password|remember|role|username" }]);
    await answers();
    expect(logs()).toContain("Field not found: role");
    expect(sent("cas_replay_failed")).toEqual([{ reason: "Missing fields for sig: password|remember|role|username" }]);
    expect(logs()).toContain("Attaching recording to 1 form(s)");
    vi.advanceTimersByTime(1500);
    expect(sent("show_cas_webview")).toHaveLength(1);
  });

  it("submits with form.submit() when the form has no button", async () => {
    page("http://127.0.0.1:4300/ent/login", `<form id="f"><input name="user"></form>`);
    run([{ type: "form", url: "http://127.0.0.1:4300/x", signature: "user", fields: [{ name: "user", type: "text", value: "a", tagName: "INPUT", index: 0 }] }]);
    await answers();
    vi.advanceTimersByTime(100);
    expect(logs()).toContain("Auto-submitting via form.submit()");
    expect(sent("(native submit)")).toEqual([{ id: "f" }]);
  });
});

describe("a form shown again after its replay", () => {
  it("is not replayed again: the failure is reported, the form recorded and the window shown at once", async () => {
    page("http://127.0.0.1:4300/ent/login", LOGIN_FORM);
    document.getElementById("login")!.addEventListener("submit", (e) => e.preventDefault());
    run([STEP]);
    await answers();
    vi.advanceTimersByTime(100);
    expect(logs()).toContain("Auto-submitting form via click");
    // The portal refuses the stale password and shows the same form on the next page.
    window.dispatchEvent(new Event("pagehide"));
    calls = [];
    page("http://127.0.0.1:4300/ent/login?erreur=1", LOGIN_FORM);
    run([STEP]);
    await answers();
    expect(logs()).not.toContain("Replaying form: sig=password|remember|role|username, fields=4");
    expect((document.querySelector('[name="password"]') as HTMLInputElement).value).toBe("");
    expect(logs()).toContain("Form shown again after its replay, not replayed: sig=password|remember|role|username");
    expect(sent("cas_replay_failed")).toEqual([{ reason: "Form shown again after replay for sig: password|remember|role|username" }]);
    expect(sent("show_cas_webview")).toHaveLength(1);
    expect(logs()).toContain("Attaching recording to 1 form(s)");
    // Nothing is submitted on the teacher's behalf afterwards.
    vi.advanceTimersByTime(10000);
    expect(logs()).not.toContain("Auto-submitting form via click");
    expect(logs().join("\n")).not.toContain("s3cret!");
  });

  it("is left to the teacher when the host does not answer", async () => {
    Object.defineProperty(window, "__KAVEL__", {
      configurable: true,
      value: {
        invoke: (command: string, args: Record<string, unknown>) => {
          calls.push({ command, args });
          return command === "cas_replay_begin" ? Promise.reject(new Error("gone")) : Promise.resolve(null);
        },
      },
    });
    page("http://127.0.0.1:4300/ent/login", LOGIN_FORM);
    run([STEP]);
    await answers();
    expect((document.querySelector('[name="password"]') as HTMLInputElement).value).toBe("");
    expect(sent("show_cas_webview")).toHaveLength(1);
  });
});

describe("frames inside a portal page", () => {
  it("neither log nor fill anything", async () => {
    page("http://127.0.0.1:4300/ent/login", LOGIN_FORM);
    const top = vi.spyOn(window, "top", "get").mockReturnValue({} as Window);
    run([STEP]);
    await answers();
    top.mockRestore();
    vi.advanceTimersByTime(10000);
    expect(calls).toEqual([]);
    expect((document.querySelector('[name="password"]') as HTMLInputElement).value).toBe("");
  });
});

describe("relay pages", () => {
  const relay = (id: string) =>
    `<form id="${id}" method="post" action="/ent/acs"><input type="hidden" name="SAMLResponse" value="abc"><input type="submit" value="Continuer"></form>`;

  it("submits a single relay form after 3 s when the page does nothing", () => {
    page("http://127.0.0.1:4300/ent/relay", relay("r"));
    let clicked = 0;
    document.querySelector('input[type="submit"]')!.addEventListener("click", (e) => {
      clicked++;
      e.preventDefault();
    });
    run();
    expect(logs()).toContain("SAML form: no prior submit detected, will fallback-submit in 3s if needed");
    expect(logs()).toContain("SAML form auto-submitted.");
    vi.advanceTimersByTime(3000);
    expect(logs()).toContain("SAML fallback: submitting form (no prior submission after 3s)");
    expect(clicked).toBe(1);
  });

  it("does not submit twice a relay form that the page submits itself", () => {
    page("http://127.0.0.1:4300/ent/relay", relay("r"));
    run();
    (document.getElementById("r") as HTMLFormElement).submit();
    expect(logs()).toContain("Detected programmatic form.submit() — marking as already submitted");
    vi.advanceTimersByTime(3000);
    expect(logs()).toContain(
      "SAML fallback: already handled (navigating=false, submitted=true, urlChanged=false) — skipping",
    );
    expect(sent("(native submit)")).toHaveLength(1);
  });

  it("leaves a relay page with an inline submitting script alone", () => {
    page("http://127.0.0.1:4300/ent/relay", relay("r") + "<script>/* document.forms[0].submit() */</script>");
    run();
    expect(logs()).toContain("SAML form: inline script contains .submit() — page already auto-submitted, skipping");
    vi.advanceTimersByTime(3000);
    expect(sent("(native submit)")).toHaveLength(0);
  });

  it("does not auto-submit a provider choice page, records clicks and shows the window", () => {
    page("http://127.0.0.1:4300/ent/choice", relay("a") + relay("b"));
    run();
    expect(logs()).toContain("Multiple hidden-only forms (2) — likely a choice page (wayf), skipping auto-submit");
    expect(logs()).toContain("Watching for late SAML forms (MutationObserver + 2s re-checks)");
    vi.advanceTimersByTime(1500);
    expect(sent("show_cas_webview")).toHaveLength(1);
    vi.advanceTimersByTime(10000);
    expect(logs()).toContain("Re-check #5: scanning for SAML forms...");
    expect(logs().filter((l) => l.startsWith("Re-check #") && l.includes("forms=2"))).toHaveLength(5);
    expect(sent("(native submit)")).toHaveLength(0);
  });

  it("submits a relay form that appears later, 3 s after it appeared", async () => {
    page("http://127.0.0.1:4300/ent/wait", "<p>Patientez</p>");
    run();
    vi.advanceTimersByTime(500);
    document.body.insertAdjacentHTML("beforeend", relay("late"));
    let clicked = 0;
    document.querySelector("#late input[type=submit]")!.addEventListener("click", (e) => {
      clicked++;
      e.preventDefault();
    });
    await Promise.resolve(); // the page's observer sees the new form
    vi.advanceTimersByTime(2999);
    expect(clicked).toBe(0);
    vi.advanceTimersByTime(1);
    expect(clicked).toBe(1);
    vi.advanceTimersByTime(20000);
    expect(clicked).toBe(1);
    expect(sent("(native submit)")).toHaveLength(0);
  });
});

describe("click recording and replay", () => {
  const PORTAL = `<nav><a href="/ent/apps">Mes applications</a><button id="pronote">Accéder à Pronote</button></nav>`;

  it("records a click on a button outside login forms", () => {
    page("http://127.0.0.1:4300/ent/portal", PORTAL);
    run();
    expect(logs()).toContain("Attaching click recording");
    (document.getElementById("pronote") as HTMLButtonElement).click();
    expect(sent("cas_form_captured")).toEqual([
      {
        step: {
          type: "click",
          url: "http://127.0.0.1:4300/ent/portal",
          signature: "click:Accéder à Pronote",
          clickText: "Accéder à Pronote",
          clickTag: "BUTTON",
          clickHref: "",
        },
      },
    ]);
  });

  it("replays recorded clicks on the same host and keeps the window hidden", () => {
    page("http://127.0.0.1:4300/ent/portal", PORTAL);
    let clicked = 0;
    document.getElementById("pronote")!.addEventListener("click", () => clicked++);
    run([
      { type: "click", url: "http://other.example/x", signature: "click:Mes applications", clickText: "Mes applications" },
      { type: "click", url: "http://127.0.0.1:4300/ent/portal", signature: "click:Pronote", clickText: "Pronote" },
    ]);
    expect(logs()).toContain("Click replay SKIPPED: host mismatch (current=127.0.0.1 step=other.example)");
    expect(logs()).toContain('Replaying click: "Pronote"');
    expect(logs()).toContain("Click replay in progress — keeping hidden.");
    expect(clicked).toBe(1);
    vi.advanceTimersByTime(1500);
    expect(sent("show_cas_webview")).toHaveLength(0);
    vi.advanceTimersByTime(6500);
    expect(logs()).toContain("Click replay timeout — showing WebView as fallback.");
  });

  it("leaves the page to the teacher when no recorded button is there", () => {
    page("http://127.0.0.1:4300/ent/portal", PORTAL);
    run([{ type: "click", url: "http://127.0.0.1:4300/ent/portal", signature: "click:Absent", clickText: "Absent" }]);
    expect(logs()).not.toContain("Click replay in progress — keeping hidden.");
    vi.advanceTimersByTime(1500);
    expect(sent("show_cas_webview")).toHaveLength(1);
  });
});

describe("Pronote teacher page", () => {
  it("captures the page instead of starting a CAS session", async () => {
    page("http://127.0.0.1:4300/pronote/professeur.html?identifiant=abc", "<p>PRONOTE</p>");
    run();
    expect(logs()).toContain("Pronote page. identifiant:true ticket:false cookies:false");
    const pageStart = vi.fn();
    (window as unknown as { Start: unknown }).Start = pageStart;
    (window as unknown as { Start: (a: unknown) => void }).Start({ h: "123", a: 3, g: 3, e: "0123456789ABCDEF", f: "secret" });
    expect(logs()).toContain('Start() called: {"h":"123","a":3,"g":3,"e":"0123456789...","f":"(yes)"}');
    expect(logs()).toContain("CAS session captured!");
    expect(pageStart).not.toHaveBeenCalled();
    const [{ html }] = sent("cas_session_captured") as { html: string }[];
    expect(html).toContain("<p>PRONOTE</p>");
    expect(logs().join("\n")).not.toContain("secret");
    // Nothing of the portal logic runs on this page.
    vi.advanceTimersByTime(2000);
    expect(sent("show_cas_webview")).toHaveLength(0);
  });

  it("passes a non-CAS start-up through to the page's function, also when declared as a plain property", () => {
    page("http://pronote.example/ignored", "");
    goTo("https://0123456a.index-education.net/pronote/professeur.html");
    run(null, "https://elsewhere.example/pronote/");
    expect(logs()).toContain("Pronote page. identifiant:false ticket:false cookies:false");
    // What a global `function Start(){}` declaration leaves behind: a plain data property.
    const pageStart = vi.fn(() => "started");
    Object.defineProperty(window, "Start", { value: pageStart, writable: true, configurable: true, enumerable: true });
    document.dispatchEvent(new Event("readystatechange"));
    const start = (window as unknown as { Start: (a: unknown) => unknown }).Start;
    expect(start).not.toBe(pageStart);
    expect(start({ h: "1", a: 3, g: 0 })).toBe("started");
    expect(logs()).toContain("Non-CAS Start(), passing through");
    expect(pageStart).toHaveBeenCalledWith({ h: "1", a: 3, g: 0 });
    expect(sent("cas_session_captured")).toHaveLength(0);
  });
});

describe("buildCasInitScript", () => {
  it("produces a self-contained script that runs in a page", () => {
    page("http://127.0.0.1:4300/ent/portal", "<p>x</p>");
    const source = buildCasInitScript({ replaySteps: [], pronoteUrl: "http://127.0.0.1:4300/pronote/", hostingDomain: "index-education.net" });
    new Function(source)();
    expect(logs()[0]).toBe("Page loaded: http://127.0.0.1:4300/ent/portal");
    expect(source).toContain('"replaySteps":null');
  });
});

/**
 * The script the desktop host installs in every page of the "cas-login" window, before the
 * page's own scripts. It records what the teacher does in the ENT portal, replays a saved
 * recording, pushes identity-provider relay forms through, shows the window only when the
 * teacher has to act, and hands the Pronote teacher page back to the main window.
 *
 * `casPageScript` is shipped as its source text (see `buildCasInitScript`), so it must not use
 * anything from outside its own body. Captured field values are secrets: they only travel in
 * `cas_form_captured` and are never logged.
 */
import type { CapturedStep } from "./types";

export interface CasScriptConfig {
  /** Steps to replay, or null for a recording sign-in. */
  replaySteps: CapturedStep[] | null;
  /** Normalised Pronote server URL (ends with "/"). */
  pronoteUrl: string;
  /** Pronote vendor's hosting domain (teacher pages there count as Pronote pages). */
  hostingDomain: string;
}

/** Query parameters that carry one-time credentials: logged addresses show their length only. */
const CREDENTIAL_PARAMS = ["ticket", "identifiant", "SAMLart", "SAMLResponse", "code", "token", "access_token", "id_token"];

/* eslint-disable @typescript-eslint/no-explicit-any */
export function casPageScript(cfg: CasScriptConfig, credentialParams: string[]): void {
  "use strict";
  const w: any = window;
  // The top frame alone speaks for the window: a frame inside the portal (a banner, a tracker,
  // an embedded form of another site) neither logs nor fills nor submits anything.
  if (w.top !== w) return;
  const doc = document;
  const bridge = w.__KAVEL__;
  const timers: ReturnType<typeof setTimeout>[] = [];
  // Undone when the page is left: timers, observers, listeners on the document.
  const cleanups: (() => void)[] = [];
  const steps: CapturedStep[] = Array.isArray(cfg.replaySteps) ? cfg.replaySteps : [];

  function send(command: string, args: Record<string, unknown>): void {
    try {
      if (bridge) bridge.invoke(command, args).catch(function () {});
    } catch (e) {
      /* the host went away: nothing to report to */
    }
  }

  function safeAddress(address: string): string {
    try {
      const url = new URL(address);
      let changed = false;
      credentialParams.forEach(function (name) {
        const value = url.searchParams.get(name);
        if (value !== null) {
          url.searchParams.set(name, "(" + value.length + " chars)");
          changed = true;
        }
      });
      return changed ? url.toString() : address;
    } catch (e) {
      return address;
    }
  }

  function wlog(message: string): void {
    try {
      console.log("[CAS init] " + message);
    } catch (e) {
      /* no console */
    }
    send("cas_webview_log", { message: message });
  }

  function later(ms: number, fn: () => void): void {
    timers.push(setTimeout(fn, ms));
  }

  function listenOn(target: EventTarget, type: string, fn: (event: Event) => void, capture: boolean): void {
    target.addEventListener(type, fn, capture);
    cleanups.push(function () {
      target.removeEventListener(type, fn, capture);
    });
  }

  function observe(fn: () => void): MutationObserver {
    const observer = new MutationObserver(fn);
    observer.observe(doc, { childList: true, subtree: true });
    cleanups.push(function () {
      observer.disconnect();
    });
    return observer;
  }

  w.addEventListener("pagehide", function () {
    while (timers.length) clearTimeout(timers.pop());
    while (cleanups.length) (cleanups.pop() as () => void)();
  });

  function hostOf(address: unknown): string {
    try {
      return new URL(String(address), location.href).hostname;
    } catch (e) {
      return "";
    }
  }

  wlog("Page loaded: " + safeAddress(location.href));

  // ---- Pronote teacher page: catch its start-up call --------------------------------------

  const host = location.hostname;
  const domain = (cfg.hostingDomain || "").toLowerCase();
  const onVendorHost = domain !== "" && (host === domain || host.endsWith("." + domain));
  const isPronotePage =
    (location.pathname.indexOf("professeur.html") >= 0 && onVendorHost) ||
    (cfg.pronoteUrl !== "" && location.href.indexOf(cfg.pronoteUrl) === 0);

  if (isPronotePage) {
    const query = new URLSearchParams(location.search);
    wlog(
      "Pronote page. identifiant:" +
        query.has("identifiant") +
        " ticket:" +
        query.has("ticket") +
        " cookies:" +
        (doc.cookie.length > 0),
    );
    let kept: any;
    let captured = false;
    const summarize = function (arg: any): string {
      try {
        const a = arg || {};
        return JSON.stringify({
          h: a.h,
          a: a.a,
          g: a.g,
          e: typeof a.e === "string" ? a.e.slice(0, 10) + "..." : a.e,
          f: a.f ? "(yes)" : "(no)",
        });
      } catch (e) {
        return "(unreadable)";
      }
    };
    const sendPage = function (): void {
      send("cas_session_captured", { html: doc.documentElement.outerHTML });
    };
    const wrapper = function (this: unknown): unknown {
      const arg = arguments[0];
      wlog("Start() called: " + summarize(arg));
      if (!captured && arg && typeof arg.e === "string" && arg.e !== "" && arg.g === 3) {
        captured = true;
        wlog("CAS session captured!");
        // The whole page: when the call comes from a script in the middle of the page, wait
        // for the rest of it (the reader of the page needs its version line too).
        if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", sendPage);
        else sendPage();
        return undefined;
      }
      if (captured) return undefined;
      wlog("Non-CAS Start(), passing through");
      if (typeof kept !== "function") throw new TypeError("Start is not a function");
      return kept.apply(this, arguments as unknown as unknown[]);
    };
    const accessor = {
      configurable: true,
      enumerable: true,
      get: function () {
        return wrapper;
      },
      set: function (value: unknown) {
        if (value !== wrapper) kept = value;
      },
    };
    // `window.Start = fn` and `var Start = fn` go through the accessor; a global
    // `function Start(){}` replaces it with a plain property, which is wrapped again before
    // the next script of the page runs (mutation records are delivered before the parser
    // runs a script) and before the load events.
    const rewrap = function (): void {
      const found = Object.getOwnPropertyDescriptor(w, "Start");
      if (!found || !("value" in found) || found.value === wrapper || typeof found.value !== "function") return;
      kept = found.value;
      try {
        if (found.configurable) Object.defineProperty(w, "Start", accessor);
        else if (found.writable) w.Start = wrapper;
      } catch (e) {
        /* left as the page made it */
      }
    };
    const existing = Object.getOwnPropertyDescriptor(w, "Start");
    if (existing && "value" in existing) kept = existing.value;
    try {
      Object.defineProperty(w, "Start", accessor);
    } catch (e) {
      rewrap();
    }
    observe(rewrap);
    listenOn(doc, "readystatechange", rewrap, true);
    listenOn(doc, "DOMContentLoaded", rewrap, true);
    listenOn(w, "load", rewrap, true);
    return;
  }

  // ---- Portal and identity-provider pages --------------------------------------------------

  const SKIPPED_TYPES = ["submit", "reset", "hidden", "image"];

  function fieldType(el: Element): string {
    const tag = el.tagName;
    if (tag === "SELECT") return "select";
    if (tag === "TEXTAREA") return "text";
    return (el.getAttribute("type") || "text").toLowerCase();
  }

  function formControls(form: HTMLFormElement): Element[] {
    return Array.prototype.slice.call(form.querySelectorAll("input, select, textarea"));
  }

  function isVisibleField(el: Element): boolean {
    return SKIPPED_TYPES.indexOf(fieldType(el)) < 0;
  }

  function hasVisibleField(form: HTMLFormElement): boolean {
    return formControls(form).some(isVisibleField);
  }

  function allForms(): HTMLFormElement[] {
    return Array.prototype.slice.call(doc.forms);
  }

  function isShown(el: Element): boolean {
    for (let node: Element | null = el; node; node = node.parentElement) {
      if ((node as HTMLElement).hidden) return false;
      const style = w.getComputedStyle(node);
      if (style && (style.display === "none" || (node === el && style.visibility === "hidden"))) return false;
    }
    return true;
  }

  function textOf(el: Element): string {
    if (el.tagName === "INPUT") return ((el as HTMLInputElement).value || "").trim();
    const html = el as HTMLElement;
    return (html.innerText || html.textContent || "").trim();
  }

  function signatureOf(form: HTMLFormElement): string {
    const names: string[] = [];
    formControls(form).forEach(function (el) {
      const name = (el as HTMLInputElement).name;
      if (!name || !isVisibleField(el)) return;
      if (names.indexOf(name) < 0) names.push(name);
    });
    return names.sort().join("|");
  }

  function captureFields(form: HTMLFormElement): Record<string, unknown>[] {
    const fields: Record<string, unknown>[] = [];
    formControls(form).forEach(function (el, index) {
      const type = fieldType(el);
      const input = el as HTMLInputElement;
      if (!isVisibleField(el) || !input.name) return;
      if (type === "radio" && !input.checked) return;
      const field: Record<string, unknown> = { name: input.name, type: type };
      if (type === "checkbox") {
        field.value = String(input.checked);
        field.checked = input.checked;
      } else {
        field.value = input.value;
        if (type === "radio") field.checked = true;
      }
      field.tagName = el.tagName;
      field.index = index;
      fields.push(field);
    });
    return fields;
  }

  function showWindow(): void {
    wlog("Showing CAS WebView for user interaction.");
    send("show_cas_webview", {});
  }

  // Diagnostic line: what the page is made of, without any field value.
  function diagLine(): string {
    const forms = allForms();
    const buttons = Array.prototype.slice.call(
      doc.querySelectorAll('button, input[type="submit"], input[type="button"]'),
    ) as Element[];
    const metaRefresh = Array.prototype.slice
      .call(doc.querySelectorAll("meta[http-equiv]"))
      .filter(function (m: Element) {
        return (m.getAttribute("http-equiv") || "").toLowerCase() === "refresh";
      }).length;
    let line =
      "DIAG url=" +
      safeAddress(location.href) +
      " | forms=" +
      forms.length +
      " | buttons=" +
      buttons.length +
      " | links=" +
      doc.querySelectorAll("a").length +
      " | iframes=" +
      doc.querySelectorAll("iframe").length +
      " | metaRefresh=" +
      metaRefresh;
    forms.forEach(function (form, i) {
      const action = form.getAttribute("action");
      line +=
        " | form[" +
        i +
        "]: method=" +
        (form.getAttribute("method") || "GET").toUpperCase() +
        " action=" +
        (action ? action.slice(0, 80) : "(none)") +
        " hiddens=" +
        form.querySelectorAll('input[type="hidden"]').length +
        " visible=" +
        formControls(form).filter(isVisibleField).length;
    });
    const texts = buttons
      .slice(0, 5)
      .map(function (b) {
        return textOf(b).slice(0, 30);
      })
      .filter(function (t) {
        return t !== "";
      });
    if (texts.length) line += " | btnTexts=[" + texts.join(", ") + "]";
    line += " | title=" + (doc.title ? doc.title.slice(0, 50) : "(empty)");
    const body = doc.body as HTMLElement | null;
    const text = body ? body.innerText || body.textContent || "" : "";
    line += " | bodyPreview=" + text.replace(/\s+/g, " ").slice(0, 200);
    return line;
  }

  // ---- Recording ---------------------------------------------------------------------------

  function recordForms(): void {
    const forms = allForms();
    wlog("Attaching recording to " + forms.length + " form(s)");
    forms.forEach(function (form) {
      form.addEventListener("submit", function () {
        const fields = captureFields(form);
        const signature = signatureOf(form);
        if (!fields.length || !signature) return;
        send("cas_form_captured", {
          step: {
            type: "form",
            url: location.href,
            signature: signature,
            fields: fields,
            formAction: form.getAttribute("action") || "",
          },
        });
      });
    });
  }

  function recordClicks(): void {
    wlog("Attaching click recording");
    listenOn(
      doc,
      "click",
      function (event) {
        const target = event.target as Element | null;
        const el =
          target && target.closest
            ? target.closest('a, button, [role="button"], input[type="button"]')
            : null;
        if (!el) return;
        const form = el.closest("form") as HTMLFormElement | null;
        if (form && hasVisibleField(form)) return;
        const text = textOf(el);
        if (text === "" || text.length > 100) return;
        send("cas_form_captured", {
          step: {
            type: "click",
            url: location.href,
            signature: "click:" + text.slice(0, 50),
            clickText: text,
            clickTag: el.tagName,
            clickHref: el.getAttribute("href") || "",
          },
        });
      },
      true,
    );
  }

  // ---- Form replay -------------------------------------------------------------------------

  function setValue(el: Element, value: string): void {
    const proto =
      el.tagName === "TEXTAREA"
        ? w.HTMLTextAreaElement.prototype
        : el.tagName === "SELECT"
          ? w.HTMLSelectElement.prototype
          : w.HTMLInputElement.prototype;
    const descriptor = Object.getOwnPropertyDescriptor(proto, "value");
    if (descriptor && descriptor.set) descriptor.set.call(el, value);
    else (el as HTMLInputElement).value = value;
    el.dispatchEvent(new Event("input", { bubbles: true }));
    el.dispatchEvent(new Event("change", { bubbles: true }));
  }

  function submitButtonOf(form: HTMLFormElement): HTMLElement | null {
    return form.querySelector('button[type="submit"], input[type="submit"], button:not([type])');
  }

  interface FormMatch {
    form: HTMLFormElement;
    signature: string;
    step: CapturedStep;
  }

  /** The first form of the page with a recorded step of the same signature on this host. */
  function findFormReplay(): FormMatch | null {
    if (!steps.length) return null;
    const forms = allForms();
    for (let f = 0; f < forms.length; f++) {
      const form = forms[f];
      const signature = signatureOf(form);
      if (!signature) continue;
      for (let s = 0; s < steps.length; s++) {
        const step = steps[s];
        if (!step || step.type === "click" || step.signature !== signature) continue;
        const stepHost = hostOf(step.url);
        if (stepHost !== host) {
          wlog(
            'Signature match "' + signature + '" SKIPPED: host mismatch (current=' + host + " step=" + stepHost + ")",
          );
          continue;
        }
        return { form: form, signature: signature, step: step };
      }
    }
    return null;
  }

  /**
   * Asks the host whether this form may be replayed: a form replayed once in this window and
   * shown again means the recorded values no longer work (a changed password), and replaying
   * them again would loop forever and risk locking the teacher's account. No answer is a no.
   */
  function askReplay(signature: string, answer: (allowed: boolean) => void): void {
    let answered = false;
    const reply = function (allowed: boolean): void {
      if (answered) return;
      answered = true;
      answer(allowed);
    };
    try {
      if (!bridge) return reply(false);
      bridge.invoke("cas_replay_begin", { signature: signature, host: host }).then(
        function (allowed: unknown) {
          reply(allowed === true);
        },
        function () {
          reply(false);
        },
      );
    } catch (e) {
      reply(false);
    }
  }

  /** Fills and submits the matched form; false when a recorded field is missing. */
  function replayForm(match: FormMatch): boolean {
    const form = match.form;
    const signature = match.signature;
    const fields = Array.isArray(match.step.fields) ? match.step.fields : [];
    wlog("Replaying form: sig=" + signature + ", fields=" + fields.length);
    const controls = formControls(form);
    let missing = false;
    fields.forEach(function (field) {
      const el = controls.filter(function (c) {
        const input = c as HTMLInputElement;
        if (input.name !== field.name) return false;
        return field.type === "radio" ? fieldType(c) === "radio" && input.value === field.value : true;
      })[0] as HTMLInputElement | undefined;
      if (!el) {
        wlog("Field not found: " + field.name);
        missing = true;
        return;
      }
      const type = fieldType(el);
      if (type === "checkbox") {
        const wanted = field.value === "true";
        if (el.checked !== wanted) {
          el.checked = wanted;
          el.dispatchEvent(new Event("change", { bubbles: true }));
        }
      } else if (type === "radio") {
        el.checked = true;
        el.dispatchEvent(new Event("change", { bubbles: true }));
      } else {
        setValue(el, field.value);
      }
    });
    if (missing) {
      send("cas_replay_failed", { reason: "Missing fields for sig: " + signature });
      return false;
    }
    later(100, function () {
      const button = submitButtonOf(form);
      if (button) {
        wlog("Auto-submitting form via click");
        button.click();
      } else {
        wlog("Auto-submitting via form.submit()");
        w.HTMLFormElement.prototype.submit.call(form);
      }
    });
    return true;
  }

  // ---- Click replay ------------------------------------------------------------------------

  function findClickTarget(text: string): HTMLElement | null {
    const candidates = (
      Array.prototype.slice.call(
        doc.querySelectorAll('a, button, [role="button"], input[type="button"], input[type="submit"]'),
      ) as HTMLElement[]
    ).filter(isShown);
    const exact = candidates.filter(function (el) {
      return textOf(el) === text;
    })[0];
    if (exact) return exact;
    return (
      candidates.filter(function (el) {
        return textOf(el).indexOf(text) >= 0;
      })[0] || null
    );
  }

  function tryClickReplay(): boolean {
    const here: CapturedStep[] = [];
    steps.forEach(function (step) {
      if (!step || step.type !== "click" || typeof step.clickText !== "string" || step.clickText === "") return;
      const stepHost = hostOf(step.url);
      if (stepHost !== host) {
        wlog("Click replay SKIPPED: host mismatch (current=" + host + " step=" + stepHost + ")");
        return;
      }
      here.push(step);
    });
    const anyTarget = here.some(function (step) {
      return findClickTarget(step.clickText as string) !== null;
    });
    if (!anyTarget) return false;
    let next = 0;
    const run = function (): void {
      while (next < here.length) {
        const step = here[next++];
        const target = findClickTarget(step.clickText as string);
        if (!target) continue;
        wlog('Replaying click: "' + step.clickText + '"');
        target.click();
        later(150, run);
        return;
      }
    };
    run();
    return true;
  }

  // ---- Relay forms (identity-provider hand-over pages) --------------------------------------

  let choiceLogged = false;

  function tryRelaySubmit(): boolean {
    const relays = allForms().filter(function (form) {
      return form.querySelector('input[type="hidden"]') !== null && !hasVisibleField(form);
    });
    if (relays.length === 0) return false;
    if (relays.length > 1) {
      if (!choiceLogged) {
        choiceLogged = true;
        wlog(
          "Multiple hidden-only forms (" + relays.length + ") — likely a choice page (wayf), skipping auto-submit",
        );
      }
      return false;
    }
    const form = relays[0];
    const scripts = Array.prototype.slice.call(doc.scripts) as HTMLScriptElement[];
    if (
      scripts.some(function (s) {
        return !s.src && (s.textContent || "").indexOf(".submit(") >= 0;
      })
    ) {
      wlog("SAML form: inline script contains .submit() — page already auto-submitted, skipping");
      return true;
    }
    let navigating = false;
    let submitted = false;
    const startAddress = location.href;
    const onLeave = function (): void {
      navigating = true;
    };
    const onSubmit = function (): void {
      submitted = true;
    };
    w.addEventListener("beforeunload", onLeave);
    w.addEventListener("pagehide", onLeave);
    form.addEventListener("submit", onSubmit);
    const ownSubmit = w.HTMLFormElement.prototype.submit;
    form.submit = function () {
      wlog("Detected programmatic form.submit() — marking as already submitted");
      submitted = true;
      return ownSubmit.call(form);
    };
    wlog("SAML form: no prior submit detected, will fallback-submit in 3s if needed");
    later(3000, function () {
      w.removeEventListener("beforeunload", onLeave);
      w.removeEventListener("pagehide", onLeave);
      form.removeEventListener("submit", onSubmit);
      const urlChanged = location.href !== startAddress;
      if (navigating || submitted || urlChanged) {
        wlog(
          "SAML fallback: already handled (navigating=" +
            navigating +
            ", submitted=" +
            submitted +
            ", urlChanged=" +
            urlChanged +
            ") — skipping",
        );
        return;
      }
      wlog("SAML fallback: submitting form (no prior submission after 3s)");
      const button = submitButtonOf(form);
      if (button) button.click();
      else ownSubmit.call(form);
    });
    return true;
  }

  function watchLateRelayForms(): void {
    wlog("Watching for late SAML forms (MutationObserver + 2s re-checks)");
    let done = false;
    const observer = observe(function () {
      if (done) return;
      if (tryRelaySubmit()) {
        done = true;
        observer.disconnect();
        wlog("Late SAML form detected via MutationObserver — submitted");
      }
    });
    later(15000, function () {
      observer.disconnect();
    });
    let round = 0;
    const recheck = function (): void {
      if (done) return;
      round++;
      wlog("Re-check #" + round + ": scanning for SAML forms...");
      if (tryRelaySubmit()) {
        done = true;
        observer.disconnect();
        wlog("Late SAML form found on re-check #" + round + " — submitted");
        return;
      }
      wlog(
        "Re-check #" +
          round +
          ": forms=" +
          doc.forms.length +
          " buttons=" +
          doc.querySelectorAll('button, input[type="submit"], input[type="button"]').length +
          " url=" +
          safeAddress(location.href),
      );
      if (round < 5) later(2000, recheck);
    };
    later(2000, recheck);
  }

  // ---- The page's course --------------------------------------------------------------------

  function run(): void {
    const forms = allForms();
    const isLoginPage = forms.some(hasVisibleField);
    wlog("ENT page: forms=" + forms.length + ", hasLoginFields=" + isLoginPage);
    wlog(diagLine());
    if (isLoginPage) {
      const match = findFormReplay();
      if (!match) {
        recordForms();
        recordClicks();
        later(1500, showWindow);
        return;
      }
      askReplay(match.signature, function (allowed) {
        if (!allowed) {
          // The same form is back after its replay: the teacher takes over, and the corrected
          // values are recorded.
          wlog("Form shown again after its replay, not replayed: sig=" + match.signature);
          send("cas_replay_failed", { reason: "Form shown again after replay for sig: " + match.signature });
          recordForms();
          recordClicks();
          showWindow();
          return;
        }
        if (replayForm(match)) {
          later(8000, function () {
            wlog("Form replay timeout — showing WebView as fallback.");
            showWindow();
          });
        } else {
          recordForms();
          recordClicks();
          later(1500, showWindow);
        }
      });
      return;
    }
    if (tryRelaySubmit()) {
      wlog("SAML form auto-submitted.");
      later(8000, showWindow);
    } else if (tryClickReplay()) {
      wlog("Click replay in progress — keeping hidden.");
      later(8000, function () {
        wlog("Click replay timeout — showing WebView as fallback.");
        showWindow();
      });
    } else {
      watchLateRelayForms();
      recordClicks();
      later(1500, showWindow);
    }
  }

  if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", run);
  else run();
}
/* eslint-enable @typescript-eslint/no-explicit-any */

/** Source of the init script for the "cas-login" window. */
export function buildCasInitScript(config: CasScriptConfig): string {
  const cfg = JSON.stringify({
    replaySteps: config.replaySteps && config.replaySteps.length ? config.replaySteps : null,
    pronoteUrl: config.pronoteUrl,
    hostingDomain: config.hostingDomain,
  });
  return "(" + casPageScript.toString() + ")(" + cfg + ", " + JSON.stringify(CREDENTIAL_PARAMS) + ");";
}

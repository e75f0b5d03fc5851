import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// Each code costs a 100,000-round key derivation: generous limits for loaded machines.
vi.setConfig({ testTimeout: 60000 });
import { act } from "react";
import { resetPlatformCacheForTests } from "../core/platform";
import { installFakeHost, type FakeHost } from "../core/testing/fakeHost";
import { settle } from "../core/testing/render";
import { renderApp, type RenderedApp } from "../shell/testing/renderApp";
import vectors from "./__fixtures__/automation.json";
import { decryptAutomationData } from "./automation";
import type { CapturedStep } from "../cas/types";

// Automation data of the vector "with-pin": code 1234, a form step, a click step, PIN "1234".
const WITH_PIN = (vectors as { cases: { name: string; expected: { blobJson?: string } }[] }).cases.find(
  (c) => c.name === "with-pin",
)!.expected.blobJson!;
const PRONOTE_URL = "https://pronote.example.fr/pronote";
const PROFILE_ID = "6f1e2d3c-0000-4000-8000-00000000a001";

/** Waits generously: key derivations and renders are slow on a loaded machine. */
const until = <T,>(check: () => T | Promise<T>, options: { timeout?: number } = {}) =>
  vi.waitFor(check, { timeout: 15000, ...options, interval: 50 });

let view: RenderedApp | undefined;
let host: FakeHost;
let listeners: Map<string, Set<(payload: unknown) => void>>;

function emit(event: string, payload: unknown) {
  for (const handler of listeners.get(event) ?? []) handler(payload);
}

/** A fake host whose events reach the page, with the ENT window played by `onOpen`. */
function installHost(onOpen: (args: Record<string, unknown>) => void, extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  host = installFakeHost({
    session_adopt_default: () => null,
    session_select: () => null,
    session_has: () => false,
    open_cas_webview: (args) => {
      setTimeout(() => onOpen(args), 0);
      return null;
    },
    ...extra,
  });
  listeners = new Map();
  const bridge = (window as unknown as { __KAVEL__: { invoke: unknown } }).__KAVEL__;
  vi.stubGlobal("__KAVEL__", {
    invoke: bridge.invoke,
    listen: async (event: string, handler: (payload: unknown) => void) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)!.delete(handler);
    },
  });
}

/** The saved account of the school, with its automation data when `blob` is given. */
function saveProfile(blob?: string) {
  host.file.kavel_profiles = JSON.stringify([
    {
      id: PROFILE_ID,
      name: "Lycée des Tilleuls",
      pronoteUrl: PRONOTE_URL,
      username: "jdupont",
      pronoteToken: "",
      deviceUUID: "0f0e0d0c-0000-4000-8000-000000000001",
      userName: "M. Dupont",
      establishment: "",
      ...(blob ? { automationBlob: blob, autoFillENT: true } : {}),
    },
  ]);
}

const storedProfile = () => JSON.parse(host.file.kavel_profiles as string)[0];
const text = () => view!.container.textContent ?? "";

async function open(path = "/") {
  view = await renderApp(path);
  // The page shows once the saved accounts are read.
  await until(() => expect(view!.container.textContent).toContain("Kavel"));
}

function click(label: string) {
  const button = [...view!.container.querySelectorAll("button")].find((b) => b.textContent?.trim() === label);
  if (!button) throw new Error(`no button ${label}`);
  act(() => button.click());
}

async function typeCode(code: string) {
  for (const digit of code) click(digit);
  // Key derivation takes a moment.
  await until(() => expect(view!.container.querySelector('input[aria-label="Code secret"]')?.getAttribute("value") ?? "").toBe(""), {
    timeout: 30000,
  });
  await settle();
}

const outcome = { pronoteUrl: PRONOTE_URL, user: { name: "M. Dupont", establishment: "" }, refreshInfo: { token: "", username: "jdupont", deviceUUID: "0f0e0d0c-0000-4000-8000-000000000001" } };

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  // The host's replies land outside act(): React's notices about it are expected here.
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

describe("secret code of a profile with automation", () => {
  it("counts down the attempts, then locks with manual sign-in still offered", async () => {
    installHost(() => {});
    saveProfile(WITH_PIN);
    await open();
    expect(text()).toContain("Mes comptes");
    expect(view!.container.querySelector('input[aria-label="Code secret"]')).not.toBeNull();

    const messages: string[] = [];
    for (let i = 0; i < 3; i++) {
      await typeCode("0000");
      messages.push(view!.container.querySelector('[role="alert"]')!.textContent!);
    }
    expect(messages).toEqual([
      "Code incorrect (3 essais restants)",
      "Code incorrect (2 essais restants)",
      "Code incorrect (1 essai restant)",
    ]);
    await typeCode("0000");
    expect(text()).toContain("Trop de tentatives. Réessayez dans 10 min.");
    expect(text()).toMatch(/Trop de tentatives\. Réessayez dans (10 min 00|9 min 5\d) s\./);
    expect(view!.container.querySelector('input[aria-label="Code secret"]')).toBeNull();
    expect(text()).toContain("Connexion manuelle");
    expect(host.calls.some((c) => c.command === "open_cas_webview")).toBe(false);
  });
});

describe("replayed ENT sign-in", () => {
  const newStep: CapturedStep = {
    type: "form",
    url: "https://ent.example.fr/otp",
    signature: "otp",
    fields: [{ name: "otp", type: "text", value: "424242", tagName: "INPUT", index: 0 }],
    formAction: "",
  };

  it("replays the saved steps, submits the saved PIN and adds only the new form", async () => {
    const completions: Record<string, unknown>[] = [];
    installHost(
      (args) => {
        expect(args.initScript).toContain('"signature":"password|remember|username"');
        emit("cas-webview-log", "Page loaded: https://ent.example.fr/auth/login");
        emit("cas-form-captured", newStep);
        emit("cas-auth-result", { html: "<html>Start({})</html>", ticket: null, error: null });
      },
      {
        login_cas: () => {
          throw { name: "NativeSecurityError", message: "Pronote demande un PIN de sécurité", pendingId: "p-1", shouldEnterPIN: true };
        },
        complete_security: (args) => {
          completions.push(args);
          return outcome;
        },
      },
    );
    saveProfile(WITH_PIN);
    await open();
    await typeCode("1234");
    await until(() => expect(view!.path()).toBe("/apercu"), { timeout: 30000 });

    expect(completions).toEqual([{ pendingId: "p-1", pin: "1234" }]);
    const open_ = host.calls.find((c) => c.command === "open_cas_webview")!;
    expect(open_.args.pronoteUrl).toBe(PRONOTE_URL + "/");
    await until(async () => {
      const data = await decryptAutomationData(storedProfile().automationBlob, "1234");
      expect(data.entFormSteps.map((s) => s.signature)).toEqual(["password|remember|username", "click:Accéder à Pronote", "otp"]);
      expect(data.pronotePin).toBe("1234");
    });
  });

  it("writes nothing when the replay meets no new form, and asks for the PIN when the saved one is refused", async () => {
    installHost(
      () => {
        emit("cas-form-captured", { type: "form", url: "https://ent.example.fr/auth/login", signature: "password|remember|username", fields: [] });
        emit("cas-auth-result", { html: "<html></html>", ticket: null, error: null });
      },
      {
        login_cas: () => {
          throw { name: "NativeSecurityError", message: "Pronote demande un PIN de sécurité", pendingId: "p-2", shouldEnterPIN: true };
        },
        complete_security: () => {
          throw { name: "SecurityError", message: "PIN incorrect" };
        },
      },
    );
    saveProfile(WITH_PIN);
    await open();
    await typeCode("1234");
    await until(() => expect(text()).toContain("Validation Pronote"), { timeout: 30000 });
    expect(text()).toContain("PIN de sécurité mobile");
    expect(storedProfile().automationBlob).toBe(WITH_PIN);
  });
});

describe("first ENT sign-in", () => {
  it("records the portal steps and saves them under the chosen code", async () => {
    const step: CapturedStep = {
      type: "form",
      url: "https://ent.example.fr/login",
      signature: "password|username",
      fields: [{ name: "password", type: "password", value: "s3cret", tagName: "INPUT", index: 1 }],
      formAction: "/login",
    };
    installHost(
      (args) => {
        expect(args.initScript).toContain('"replaySteps":null');
        emit("cas-form-captured", step);
        emit("cas-auth-result", { html: "<html></html>", ticket: null, error: null });
      },
      {
        server_description: () => ({ casActif: true, casURL: "https://ent.example.fr/cas" }),
        login_cas: () => outcome,
      },
    );
    await open();
    const field = view!.container.querySelector('input[placeholder="UAI ou URL complète"]') as HTMLInputElement;
    act(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setter.call(field, "https://pronote.example.fr/pronote/professeur.html");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    click("Se connecter");
    await until(() => expect(text()).toContain("Souhaitez-vous automatiser vos futures connexions ENT ?"));
    click("Activer l'automatisation");
    expect(text()).toContain("Choisissez un code à 4 chiffres pour protéger vos identifiants.");
    for (const digit of "2468") click(digit);
    await until(() => expect(view!.path()).toBe("/apercu"), { timeout: 30000 });
    await until(async () => {
      const profile = storedProfile();
      expect(profile.autoFillENT).toBe(true);
      expect(JSON.stringify(profile)).not.toContain("s3cret");
      expect((await decryptAutomationData(profile.automationBlob, "2468")).entFormSteps).toEqual([step]);
    });
    expect(localStorage.getItem("quendel_pronote_url")).toBe("https://pronote.example.fr/pronote/");
  });
});

// ---- paths around the first sign-in ------------------------------------------------------------

const button = (label: string) =>
  [...view!.container.querySelectorAll("button")].find((b) => b.textContent?.trim() === label || b.getAttribute("aria-label") === label);
const codeDots = () => view!.container.querySelector('input[aria-label="Code secret"]')?.getAttribute("value") ?? null;
const securityStop = (pendingId: string) => () => {
  throw { name: "NativeSecurityError", message: "Pronote demande un PIN de sécurité", pendingId, shouldEnterPIN: true };
};
const entStep: CapturedStep = {
  type: "form",
  url: "https://ent.example.fr/login",
  signature: "password|username",
  fields: [{ name: "password", type: "password", value: "s3cret", tagName: "INPUT", index: 1 }],
  formAction: "/login",
};
/** The ENT window: the teacher signs in, one form is recorded. */
const teacherSignsIn = () => {
  emit("cas-form-captured", entStep);
  emit("cas-auth-result", { html: "<html></html>", ticket: null, error: null });
};

function openMenuItem(profileName: string, item: string) {
  act(() => button(`Options de ${profileName}`)!.click());
  const entry = [...view!.container.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent === item) as HTMLButtonElement;
  act(() => entry.click());
}

describe("recording from the account list (after sign-out)", () => {
  it.each([
    ["without PIN", false],
    ["with the PIN step", true],
  ])("keeps the page until the code is chosen, %s", async (_, withPin) => {
    installHost(teacherSignsIn, {
      login_cas: withPin ? securityStop("p-3") : () => outcome,
      complete_security: () => outcome,
    });
    saveProfile();
    await open();
    openMenuItem("Lycée des Tilleuls", "Ajouter l'automatisation");
    if (withPin) {
      await until(() => expect(text()).toContain("Validation Pronote"));
      for (const digit of "1234") click(digit);
      click("Valider");
    }
    // The session is live by now: the page stays for the code.
    await until(() => expect(text()).toContain("Choisissez un code à 4 chiffres pour protéger votre connexion automatique."));
    expect(view!.path()).toBe("/");
    for (const digit of "2468") click(digit);
    await until(() => expect(view!.path()).toBe("/apercu"), { timeout: 30000 });
    await until(async () => {
      const data = await decryptAutomationData(storedProfile().automationBlob, "2468");
      expect(data.entFormSteps).toEqual([entStep]);
      expect(data.pronotePin).toBe(withPin ? "1234" : undefined);
    });
  });

  it("skipping the code saves nothing and then shows the overview", async () => {
    installHost(teacherSignsIn, { login_cas: () => outcome });
    saveProfile();
    await open();
    openMenuItem("Lycée des Tilleuls", "Ajouter l'automatisation");
    await until(() => expect(text()).toContain("Choisissez un code à 4 chiffres"));
    click("Passer");
    await until(() => expect(view!.path()).toBe("/apercu"));
    expect(storedProfile().automationBlob).toBeUndefined();
  });

  it("Annuler on the PIN step drops the half-open session natively", async () => {
    installHost(teacherSignsIn, { login_cas: securityStop("p-4"), abandon_security: () => null });
    saveProfile();
    await open();
    openMenuItem("Lycée des Tilleuls", "Ajouter l'automatisation");
    await until(() => expect(text()).toContain("Validation Pronote"));
    click("Annuler");
    await settle();
    expect(host.calls.filter((c) => c.command === "abandon_security").map((c) => c.args)).toEqual([{ pendingId: "p-4" }]);
    expect(text()).toContain("Mes comptes");
  });
});

describe("one sign-in at a time", () => {
  it("Demo and the account actions wait while an ENT sign-in runs", async () => {
    installHost(() => {}); // the ENT window never answers
    saveProfile();
    await open();
    expect(button("Demo")!.disabled).toBe(false);
    openMenuItem("Lycée des Tilleuls", "Ajouter l'automatisation");
    await until(() => expect(text()).toContain("Connexion en cours"));
    expect(button("Demo")!.disabled).toBe(true);
    act(() => button("Demo")!.click());
    expect(host.calls.some((c) => c.command === "login_credentials")).toBe(false);
  });

  it("the other rows and the menu's sign-in actions wait while a saved account connects", async () => {
    installHost(() => {}, { raw_fetch: () => new Promise(() => {}) }); // the server never answers
    host.file.kavel_profiles = JSON.stringify(
      ["a", "b"].map((id) => ({ id, name: "Compte " + id, pronoteUrl: `https://${id}.example/pronote/`, username: id, pronoteToken: "", deviceUUID: "", userName: "Prof " + id, establishment: "" })),
    );
    await open();
    act(() => (view!.container.querySelector("li button") as HTMLButtonElement).click());
    await until(() => expect(view!.container.querySelector('[role="status"]')).not.toBeNull());
    const rows = [...view!.container.querySelectorAll("li button:not([aria-label])")] as HTMLButtonElement[];
    expect(rows.map((r) => r.disabled)).toEqual([true, true]);
    expect(button("Demo")!.disabled).toBe(true);
    act(() => button("Options de Compte b")!.click());
    const items = [...view!.container.querySelectorAll('[role="menuitem"]')] as HTMLButtonElement[];
    expect(items.filter((i) => i.disabled).map((i) => i.textContent)).toEqual(["Ajouter l'automatisation", "Supprimer"]);
  });
});

describe("lock of the secret code", () => {
  it("its end clears \"Trop de tentatives\" and gives the pad back", async () => {
    installHost(() => {});
    saveProfile(WITH_PIN);
    localStorage.setItem("kavel_lockout_" + PROFILE_ID, JSON.stringify({ attempts: 3 }));
    await open();
    await typeCode("0000");
    await until(() => expect(text()).toContain("Trop de tentatives. Réessayez dans 10 min."));
    expect(codeDots()).toBeNull();
    // The lock runs out (its end moved to the past rather than waiting 10 minutes).
    localStorage.setItem("kavel_lockout_" + PROFILE_ID, JSON.stringify({ attempts: 4, lockedUntil: Date.now() - 1 }));
    await until(() => expect(text()).not.toContain("Trop de tentatives"));
    expect(codeDots()).toBe("");
    expect(button("1")!.disabled).toBe(false);
  });
});

describe("a failed ENT start", () => {
  it("after \"Activer l'automatisation\" leaves an empty pad, not 4 dots under disabled keys", async () => {
    installHost(() => {}, {
      server_description: () => ({ casActif: true, casURL: "https://ent.example.fr/cas" }),
      open_cas_webview: () => {
        throw { name: "CommandError", message: "window could not be built" };
      },
    });
    await open();
    const submitAddress = async () => {
      const field = view!.container.querySelector('input[placeholder="UAI ou URL complète"]') as HTMLInputElement;
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, "https://pronote.example.fr/pronote/");
        field.dispatchEvent(new Event("input", { bubbles: true }));
      });
      click("Se connecter");
      await until(() => expect(text()).toContain("Connexion automatique"));
    };
    await submitAddress();
    click("Activer l'automatisation");
    for (const digit of "2468") click(digit);
    await until(() => expect(view!.container.querySelector('[role="alert"]')).not.toBeNull());
    expect(text()).toContain("URL Pronote");
    await submitAddress();
    expect(codeDots()).toBeNull();
    click("Activer l'automatisation");
    expect(codeDots()).toBe("");
    expect(button("1")!.disabled).toBe(false);
  });
});

describe("a failed account switch", () => {
  it("leads to that account's row with the failure, the other session staying live", async () => {
    const live = new Set<string>();
    installHost(() => {}, {
      reconnect_profile: ({ pronoteUrl, profileId }) => {
        if (host.secrets[profileId as string] !== "token-a") throw { name: "SessionExpiredError", message: "The session has expired" };
        live.add(profileId as string);
        return { pronoteUrl, user: { name: "Prof a", establishment: "" }, refreshInfo: null };
      },
      session_has: ({ profileId }) => live.has(profileId as string),
      session_select: ({ profileId }) => {
        if (!live.has(profileId as string)) throw { name: "Error", message: "Pas de session pour le profil " + profileId };
      },
    });
    host.file.kavel_profiles = JSON.stringify(
      ["a", "b"].map((id) => ({ id, name: "Compte " + id, pronoteUrl: `https://${id}.example/pronote/`, username: id, pronoteToken: "", deviceUUID: "", userName: "Prof " + id, establishment: "" })),
    );
    host.secrets = { a: "token-a", b: "token-b" };
    host.file.kavel_active_profile = "a";
    view = await renderApp("/apercu");
    await until(() => expect(view!.container.querySelector("#kavel-accounts-panel-trigger")).not.toBeNull());

    act(() => (view!.container.querySelector("#kavel-accounts-panel-trigger") as HTMLButtonElement).click());
    const row = [...view!.container.querySelectorAll("#kavel-accounts-panel button")].find((e) => e.textContent?.includes("Compte b"));
    act(() => (row as HTMLButtonElement).click());

    await until(() => expect(view!.path()).toBe("/"));
    await until(() => expect(text()).toContain("La reconnexion de « Compte b » a échoué. Connectez-vous à nouveau."));
    const current = view!.container.querySelector('li button[aria-current="true"]');
    expect(current?.textContent).toContain("Compte b");
    expect([...live]).toEqual(["a"]);
    expect(host.calls.some((c) => ["logout", "session_remove", "session_clear"].includes(c.command))).toBe(false);

    // The other account is one click away.
    const rowA = [...view!.container.querySelectorAll("li button")].find((b) => b.textContent?.includes("Compte a")) as HTMLButtonElement;
    act(() => rowA.click());
    await until(() => expect(view!.path()).toBe("/apercu"));
  });
});

describe("a wrong password", () => {
  it("shows French, never the Pronote client's English", async () => {
    installHost(() => {}, {
      raw_fetch: () => ({ status: 200, headers: [], body: JSON.stringify({ espaces: [] }) }),
      login_credentials: () => {
        throw { name: "BadCredentialsError", message: "Unable to resolve the challenge, make sure the credentials or token are corrects" };
      },
    });
    await open();
    const type = (css: string, value: string) => {
      const field = view!.container.querySelector(css) as HTMLInputElement;
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, value);
        field.dispatchEvent(new Event("input", { bubbles: true }));
      });
    };
    type('input[placeholder="UAI ou URL complète"]', "https://pronote.example.fr/pronote/");
    click("Se connecter");
    await until(() => expect(text()).toContain("Identifiants ENT ou Pronote"));
    type('input[autocomplete="username"]', "jdupont");
    type('input[type="password"]', "faux");
    click("Se connecter");
    await until(() => expect(view!.container.querySelector('[role="alert"]')?.textContent).toBe("Identifiant ou mot de passe incorrect. Vérifiez-les et réessayez."));
    expect(text()).not.toContain("Unable to resolve");
  });
});

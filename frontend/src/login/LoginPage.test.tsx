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

function saveProfile(blob: string) {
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
      automationBlob: blob,
      autoFillENT: true,
    },
  ]);
}

const storedProfile = () => JSON.parse(host.file.kavel_profiles as string)[0];
const text = () => view!.container.textContent ?? "";

async function open(path = "/") {
  view = await renderApp(path);
  // The page shows once the saved accounts are read.
  await vi.waitFor(() => expect(view!.container.textContent).toContain("Kavel"), { timeout: 10000 });
}

function click(label: string) {
  const button = [...view!.container.querySelectorAll("button")].find((b) => b.textContent?.trim() === label);
  if (!button) throw new Error(`no button ${label}`);
  act(() => button.click());
}

async function typeCode(code: string) {
  for (const digit of code) click(digit);
  // Key derivation takes a moment.
  await vi.waitFor(() => expect(view!.container.querySelector('input[aria-label="Code secret"]')?.getAttribute("value") ?? "").toBe(""), {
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
    await vi.waitFor(() => expect(view!.path()).toBe("/apercu"), { timeout: 30000 });

    expect(completions).toEqual([{ pendingId: "p-1", pin: "1234" }]);
    const open_ = host.calls.find((c) => c.command === "open_cas_webview")!;
    expect(open_.args.pronoteUrl).toBe(PRONOTE_URL + "/");
    await vi.waitFor(async () => {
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
    await vi.waitFor(() => expect(text()).toContain("Validation Pronote"), { timeout: 30000 });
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
        raw_fetch: () => ({ status: 200, headers: [], body: JSON.stringify({ espaces: [], CAS: { actif: true, casURL: "https://ent.example.fr/cas" } }) }),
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
    await vi.waitFor(() => expect(text()).toContain("Souhaitez-vous automatiser vos futures connexions ENT ?"));
    click("Activer l'automatisation");
    expect(text()).toContain("Choisissez un code à 4 chiffres pour protéger vos identifiants.");
    for (const digit of "2468") click(digit);
    await vi.waitFor(() => expect(view!.path()).toBe("/apercu"), { timeout: 30000 });
    await vi.waitFor(async () => {
      const profile = storedProfile();
      expect(profile.autoFillENT).toBe(true);
      expect(JSON.stringify(profile)).not.toContain("s3cret");
      expect((await decryptAutomationData(profile.automationBlob, "2468")).entFormSteps).toEqual([step]);
    });
    expect(localStorage.getItem("quendel_pronote_url")).toBe("https://pronote.example.fr/pronote/");
  });
});

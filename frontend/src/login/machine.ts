/**
 * The login page as a state machine: the step shown, the fields, and what the sign-in under way
 * has gathered. Pure: the sign-in flows (useSignInFlows.ts) run the awaits and report here.
 */
import type { CapturedStep } from "../cas/types";

export type LoginStep =
  | "profiles"
  | "url"
  | "credentials"
  | "automation-choice"
  | "set-secret-code"
  | "cas-loading"
  | "security-pin";

/** Where the page rests between sign-ins: the saved accounts, or the address when there are none. */
export type HomeStep = "profiles" | "url";

export const CODE_LENGTH = 4;
export const PIN_LENGTH = 8;

/** The ENT sign-in under way: what it records and with which code it will be saved. */
export interface EntFlow {
  manualOnly: boolean;
  automate: boolean;
  code: string;
  captured: CapturedStep[];
  /** PIN typed during this sign-in, kept for the automation data. */
  typedPin?: string;
}

/** A double-authentication stop waiting for the PIN: native pending record or companion session. */
export type PendingSecurity = { kind: "native"; id: string } | { kind: "companion"; id: string } | null;

export interface LoginState {
  step: LoginStep;
  addMode: boolean;
  url: string;
  username: string;
  password: string;
  birthDate: string;
  pin: string;
  code: string;
  codeError: string;
  error: string;
  /** A sign-in (or the address check) runs on this page: the progress display is shown. */
  busy: boolean;
  demoBusy: boolean;
  /** The saved account being reconnected from its row. */
  switchingId: string | null;
  selectedId: string | null;
  renamingId: string | null;
  renameValue: string;
  menuId: string | null;
  showHelp: boolean;
  /** The code pad of "Activer l'automatisation". */
  showCodeEntry: boolean;
  /** Lock of the selected profile's code, in milliseconds left (0: not locked). */
  lockRemaining: number;
  pending: PendingSecurity;
  flow: EntFlow;
}

export const freshFlow = (): EntFlow => ({ manualOnly: false, automate: false, code: "", captured: [] });

export interface InitialOptions {
  home: HomeStep;
  addMode: boolean;
  savedUrl: string;
  /** A saved account whose switch failed: selected, with the failure shown. */
  failedProfile?: { id: string; name: string };
}

export const switchFailedMessage = (name: string) =>
  `La reconnexion de « ${name} » a échoué. Connectez-vous à nouveau.`;

export function initialState({ home, addMode, savedUrl, failedProfile }: InitialOptions): LoginState {
  return {
    step: addMode ? "url" : home,
    addMode,
    url: addMode ? "" : savedUrl,
    username: "",
    password: "",
    birthDate: "",
    pin: "",
    code: "",
    codeError: "",
    error: failedProfile ? switchFailedMessage(failedProfile.name) : "",
    busy: false,
    demoBusy: false,
    switchingId: null,
    selectedId: failedProfile?.id ?? null,
    renamingId: null,
    renameValue: "",
    menuId: null,
    showHelp: false,
    showCodeEntry: false,
    lockRemaining: 0,
    pending: null,
    flow: freshFlow(),
  };
}

type TextField = "url" | "username" | "password" | "birthDate" | "renameValue";

export type LoginEvent =
  // Fields and page furniture
  | { type: "field"; field: TextField; value: string }
  | { type: "code-digit"; digit: string }
  | { type: "code-erase" }
  | { type: "pin-digit"; digit: string }
  | { type: "pin-erase" }
  | { type: "show-help"; shown: boolean }
  | { type: "code-entry"; shown: boolean }
  | { type: "menu"; id: string | null }
  | { type: "rename"; id: string | null; name?: string }
  | { type: "select"; id: string }
  | { type: "go"; step: LoginStep }
  | { type: "add-account" }
  | { type: "error"; message: string }
  | { type: "home"; home: HomeStep }
  // Secret code of a profile with automation
  | { type: "lock"; remainingMs: number }
  | { type: "code-refused"; message: string }
  // Sign-ins
  | { type: "check-url"; url: string }
  | { type: "url-checked"; step: LoginStep }
  | { type: "ent-started"; url: string; automate: boolean; manualOnly: boolean; code: string }
  | { type: "replay-started"; url: string }
  | { type: "captured"; steps: CapturedStep[] }
  | { type: "pin-needed"; pending: Exclude<PendingSecurity, null> }
  | { type: "choose-code"; flow: EntFlow }
  | { type: "submitting" }
  | { type: "pin-accepted" }
  | { type: "pin-refused"; message: string }
  | { type: "sign-in-failed"; message: string; home?: HomeStep }
  | { type: "switching"; id: string | null }
  | { type: "demo"; busy: boolean; error?: string }
  | { type: "reset"; home: HomeStep };

/** A sign-in of any kind runs: the others wait (at most one at a time). */
export const signingIn = (s: LoginState): boolean => s.busy || s.demoBusy || s.switchingId !== null;

/**
 * The page must stay until the sign-in under way has ended, even once a session is live: the
 * PIN and the choice of the code come after the session is recorded.
 */
export const holdsPage = (s: LoginState): boolean =>
  signingIn(s) || s.step === "cas-loading" || s.step === "security-pin" || s.step === "set-secret-code";

const LOCK_MESSAGE = "Trop de tentatives";

export function loginReducer(s: LoginState, e: LoginEvent): LoginState {
  switch (e.type) {
    case "field":
      return { ...s, [e.field]: e.value };
    case "code-digit":
      return { ...s, code: (s.code + e.digit).slice(0, CODE_LENGTH) };
    case "code-erase":
      return { ...s, code: s.code.slice(0, -1) };
    case "pin-digit":
      return { ...s, pin: (s.pin + e.digit).slice(0, PIN_LENGTH) };
    case "pin-erase":
      return { ...s, pin: s.pin.slice(0, -1) };
    case "show-help":
      return { ...s, showHelp: e.shown };
    case "code-entry":
      return { ...s, showCodeEntry: e.shown, code: "" };
    case "menu":
      return { ...s, menuId: e.id };
    case "rename":
      return { ...s, menuId: null, renamingId: e.id, renameValue: e.name ?? s.renameValue };
    case "select":
      return { ...s, selectedId: e.id, code: "", codeError: "" };
    case "go":
      return { ...s, step: e.step };
    case "add-account":
      return { ...s, addMode: true, url: "", error: "", step: "url" };
    case "error":
      return { ...s, error: e.message };
    case "home":
      // The address step turns into the accounts once there are accounts (not when adding one).
      return s.step === "url" && e.home === "profiles" && !s.addMode ? { ...s, step: "profiles" } : s;
    case "lock": {
      const ended = e.remainingMs <= 0;
      return {
        ...s,
        lockRemaining: ended ? 0 : e.remainingMs,
        codeError: ended && s.codeError.startsWith(LOCK_MESSAGE) ? "" : s.codeError,
      };
    }
    case "code-refused":
      return { ...s, codeError: e.message, code: "" };
    case "check-url":
      return { ...s, url: e.url, error: "", busy: true };
    case "url-checked":
      return { ...s, step: e.step, busy: false };
    case "ent-started":
      return {
        ...s,
        url: e.url,
        error: "",
        busy: true,
        step: "cas-loading",
        flow: { ...freshFlow(), automate: e.automate, manualOnly: e.manualOnly, code: e.code },
      };
    case "replay-started":
      return { ...s, url: e.url, code: "", codeError: "", error: "", busy: true, step: "cas-loading", flow: freshFlow() };
    case "captured":
      return { ...s, flow: { ...s.flow, captured: e.steps } };
    case "pin-needed":
      return { ...s, pending: e.pending, pin: "", step: "security-pin", busy: false };
    case "choose-code":
      return { ...s, flow: e.flow, code: "", codeError: "", step: "set-secret-code", busy: false };
    case "submitting":
      return { ...s, error: "", busy: true };
    case "pin-accepted":
      return { ...s, pending: null, pin: "" };
    case "pin-refused":
      return { ...s, error: e.message, pin: "", busy: false };
    case "sign-in-failed":
      // The pad starts empty again: no full code left under keys that no longer answer.
      return {
        ...s,
        error: e.message,
        busy: false,
        code: "",
        showCodeEntry: false,
        pending: null,
        flow: freshFlow(),
        step: e.home ?? s.step,
      };
    case "switching":
      return { ...s, switchingId: e.id, error: e.id ? "" : s.error };
    case "demo":
      return { ...s, demoBusy: e.busy, error: e.error ?? (e.busy ? "" : s.error) };
    case "reset":
      return {
        ...s,
        error: "",
        codeError: "",
        username: "",
        password: "",
        pin: "",
        code: "",
        pending: null,
        addMode: false,
        menuId: null,
        showCodeEntry: false,
        flow: freshFlow(),
        busy: false,
        step: e.home,
      };
  }
}

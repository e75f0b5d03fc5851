import { describe, expect, it } from "vitest";
import { holdsPage, initialState, loginReducer, signingIn, type LoginEvent, type LoginState } from "./machine";

const start = (changes: Partial<LoginState> = {}): LoginState => ({
  ...initialState({ home: "profiles", addMode: false, savedUrl: "https://x.example/pronote/" }),
  ...changes,
});
const run = (state: LoginState, ...events: LoginEvent[]) => events.reduce(loginReducer, state);

describe("login state machine", () => {
  it.each<[string, Partial<LoginState>, LoginEvent, Partial<LoginState>]>([
    ["a lock's end clears its message", { codeError: "Trop de tentatives. Réessayez dans 10 min.", lockRemaining: 1000 }, { type: "lock", remainingMs: 0 }, { codeError: "", lockRemaining: 0 }],
    ["a lock's end keeps another message", { codeError: "Code incorrect (3 essais restants)" }, { type: "lock", remainingMs: 0 }, { codeError: "Code incorrect (3 essais restants)" }],
    ["a running lock keeps its message", { codeError: "Trop de tentatives" }, { type: "lock", remainingMs: 5000 }, { codeError: "Trop de tentatives", lockRemaining: 5000 }],
    ["a failed sign-in empties the pad and hides the code entry", { code: "2468", showCodeEntry: true, busy: true, step: "cas-loading" }, { type: "sign-in-failed", message: "Échec", home: "url" }, { code: "", showCodeEntry: false, busy: false, step: "url", error: "Échec" }],
    ["the fourth digit is the last", { code: "246" }, { type: "code-digit", digit: "8" }, { code: "2468" }],
    ["no fifth digit", { code: "2468" }, { type: "code-digit", digit: "1" }, { code: "2468" }],
    ["a PIN stop keeps the pending record", { busy: true, step: "cas-loading" }, { type: "pin-needed", pending: { kind: "native", id: "p-1" } }, { busy: false, step: "security-pin", pending: { kind: "native", id: "p-1" } }],
    ["reset forgets the pending record and the recording", { step: "security-pin", pending: { kind: "native", id: "p-1" }, pin: "12" }, { type: "reset", home: "profiles" }, { step: "profiles", pending: null, pin: "" }],
    ["the address step turns into the accounts", { step: "url" }, { type: "home", home: "profiles" }, { step: "profiles" }],
    ["but not while adding an account", { step: "url", addMode: true }, { type: "home", home: "profiles" }, { step: "url" }],
  ])("%s", (_, before, event, after) => {
    expect(run(start(before), event)).toMatchObject(after);
  });

  it("holds the page from the start of a sign-in to the end of its code step", () => {
    const flow = [
      start(),
      run(start(), { type: "ent-started", url: "u", automate: true, manualOnly: false, code: "" }),
      run(start({ step: "cas-loading", busy: true }), { type: "pin-needed", pending: { kind: "native", id: "p" } }),
      run(start({ step: "security-pin" }), { type: "submitting" }),
      run(start({ step: "cas-loading", busy: true }), { type: "choose-code", flow: { automate: true, manualOnly: false, code: "", captured: [] } }),
      run(start({ step: "set-secret-code" }), { type: "reset", home: "profiles" }),
    ];
    expect(flow.map(holdsPage)).toEqual([false, true, true, true, true, false]);
  });

  it("counts a reconnection from a row and the demonstration account as sign-ins", () => {
    expect(signingIn(run(start(), { type: "switching", id: "a" }))).toBe(true);
    expect(signingIn(run(start(), { type: "demo", busy: true }))).toBe(true);
    expect(signingIn(run(start(), { type: "demo", busy: true }, { type: "demo", busy: false, error: "x" }))).toBe(false);
  });

  it("opens on the failed account's row with the failure", () => {
    const state = initialState({ home: "profiles", addMode: false, savedUrl: "", failedProfile: { id: "b", name: "Lycée Hugo" } });
    expect(state).toMatchObject({ step: "profiles", selectedId: "b", error: "La reconnexion de « Lycée Hugo » a échoué. Connectez-vous à nouveau." });
  });
});

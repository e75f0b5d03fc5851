/**
 * The sign-in screen: saved accounts, server address, user name and password, the ENT sign-in
 * in the secondary window with its optional recording (encrypted under a 4-digit code) and
 * replay, the Pronote security PIN, and the demonstration account. The state lives in a reducer
 * (machine.ts), the awaits in the flows (useSignInFlows.ts), each step in its own component.
 */
import { useEffect, useLayoutEffect, useReducer, useRef, type ReactNode } from "react";
import { useAuthProfiles } from "../core/auth";
import { isMobileShell, isNativeShell } from "../core/platform";
import { loadActiveProfileId } from "../core/storage";
import { checkLockout } from "./lockout";
import { holdsPage, initialState, loginReducer, signingIn, type LoginState } from "./machine";
import { useLoginProgress } from "./progress";
import { AutomationChoiceStep } from "./steps/AutomationChoiceStep";
import { CasLoadingStep } from "./steps/CasLoadingStep";
import { CredentialsStep } from "./steps/CredentialsStep";
import { PinStep } from "./steps/PinStep";
import { ProfilesStep } from "./steps/ProfilesStep";
import { SecretCodeStep } from "./steps/SecretCodeStep";
import type { StepProps } from "./steps/stepProps";
import { UrlStep } from "./steps/UrlStep";
import { HELP_TRIGGER_ATTRIBUTE, HelpPanel, PageFrame } from "./ui";
import { hasAutomation, readSavedUrl, useSignInFlows } from "./useSignInFlows";
import "./login.css";

export type { LoginStep } from "./machine";

interface StatusBarPlugin {
  setOverlaysWebView(options: { overlay: boolean }): Promise<void>;
  setBackgroundColor(options: { color: string }): Promise<void>;
  setStyle(options: { style: string }): Promise<void>;
}

/** In the mobile shell the page runs under the status bar (light content) while shown. */
function useMobileStatusBarOverlay() {
  useEffect(() => {
    if (!isMobileShell()) return;
    const bar = (window.Capacitor as { Plugins?: { StatusBar?: StatusBarPlugin } } | undefined)?.Plugins?.StatusBar;
    if (!bar) return;
    Promise.all([bar.setOverlaysWebView({ overlay: true }), bar.setStyle({ style: "DARK" })]).catch(() => undefined);
    return () => {
      Promise.all([
        bar.setOverlaysWebView({ overlay: false }),
        bar.setBackgroundColor({ color: "#f8fafc" }),
        bar.setStyle({ style: "LIGHT" }),
      ]).catch(() => undefined);
    };
  }, []);
}

export interface LoginPageProps {
  /** Opened with "?add": the address step, empty. */
  addMode?: boolean;
  /** A saved account whose switch failed: its row is selected and the failure shown. */
  failedProfileId?: string;
  /** Told whether a sign-in is under way, which must keep the page even once a session is live. */
  onHoldChange?: (held: boolean) => void;
}

export function LoginPage({ addMode = false, failedProfileId, onHoldChange }: LoginPageProps) {
  const { profiles } = useAuthProfiles();
  const native = isNativeShell();
  const hasProfiles = profiles.length > 0;
  const home = native && hasProfiles ? "profiles" : "url";
  useMobileStatusBarOverlay();

  const [state, dispatch] = useReducer(loginReducer, undefined, (): LoginState => {
    const failed = profiles.find((p) => p.id === failedProfileId);
    return initialState({
      home,
      addMode,
      savedUrl: readSavedUrl(),
      failedProfile: failed ? { id: failed.id, name: failed.name } : undefined,
    });
  });
  const progress = useLoginProgress(state.busy);
  const flows = useSignInFlows(state, dispatch, progress);

  // The route keeps the page while a sign-in is under way (layout effect: before any await ends).
  const held = holdsPage(state);
  useLayoutEffect(() => {
    onHoldChange?.(held);
    return () => onHoldChange?.(false);
  }, [held, onHoldChange]);

  // The address step turns into the accounts once there are some.
  useEffect(() => dispatch({ type: "home", home }), [home]);

  // Selected at start: the saved active profile, else the first.
  useEffect(() => {
    if (!native || !hasProfiles || state.selectedId !== null) return;
    let cancelled = false;
    loadActiveProfileId()
      .catch(() => null)
      .then((saved) => {
        if (cancelled) return;
        const chosen = profiles.find((p) => p.id === saved) ?? profiles[0];
        if (chosen) dispatch({ type: "select", id: chosen.id });
      });
    return () => {
      cancelled = true;
    };
  }, [native, hasProfiles, profiles, state.selectedId]);

  // Lock of the selected profile's code, refreshed every second while it lasts; its end clears
  // the "Trop de tentatives" line.
  const selectedAutomated = hasAutomation(profiles.find((p) => p.id === state.selectedId));
  useEffect(() => {
    const id = state.selectedId;
    if (!selectedAutomated || !id) {
      dispatch({ type: "lock", remainingMs: 0 });
      return;
    }
    const refresh = () => {
      const lock = checkLockout(id);
      dispatch({ type: "lock", remainingMs: lock.locked ? lock.remainingMs : 0 });
      return lock.locked;
    };
    if (!refresh()) return;
    const timer = setInterval(() => {
      if (!refresh()) clearInterval(timer);
    }, 1000);
    return () => clearInterval(timer);
  }, [selectedAutomated, state.selectedId, state.codeError]);

  // An open row menu closes on any click outside it.
  const { menuId } = state;
  useEffect(() => {
    if (!menuId) return;
    const close = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (target && target.closest(`[data-menu-for="${menuId}"]`)) return;
      dispatch({ type: "menu", id: null });
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [menuId]);

  // Closing the help panel gives the focus back to the button that opened it, once redrawn.
  const helpClosed = useRef(false);
  const closeHelp = () => {
    helpClosed.current = true;
    dispatch({ type: "show-help", shown: false });
  };
  useEffect(() => {
    if (state.showHelp || !helpClosed.current) return;
    helpClosed.current = false;
    document.querySelector<HTMLElement>(`[${HELP_TRIGGER_ATTRIBUTE}]`)?.focus();
  }, [state.showHelp]);

  const props: StepProps = { state, dispatch, flows, progress };
  let content: ReactNode;
  if (state.showHelp) content = <HelpPanel onClose={closeHelp} />;
  else if (state.step === "profiles") content = <ProfilesStep {...props} />;
  else if (state.step === "url") content = <UrlStep {...props} />;
  else if (state.step === "credentials") content = <CredentialsStep {...props} />;
  else if (state.step === "automation-choice") content = <AutomationChoiceStep {...props} />;
  else if (state.step === "cas-loading") content = <CasLoadingStep {...props} />;
  else if (state.step === "set-secret-code") content = <SecretCodeStep {...props} />;
  else content = <PinStep {...props} />;

  return (
    <PageFrame demo={{ busy: state.demoBusy, disabled: signingIn(state), onDemo: () => void flows.signInDemo() }}>
      {content}
    </PageFrame>
  );
}

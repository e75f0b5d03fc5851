/**
 * The sign-in flows of the login page: saved accounts, address check, user name and password,
 * the ENT sign-in (recorded, or replayed from the automation data), the Pronote PIN, the secret
 * code and the demonstration account. They run the awaits and report to the page's state
 * machine (machine.ts). At most one runs at a time; "Annuler"/"Retour"/"Passer" abort the one
 * under way, which then stops at its next step without touching the page.
 */
import { useRef, type Dispatch } from "react";
import { useNavigate } from "react-router-dom";
import { openCASWebView } from "../cas/casWebView";
import type { CasSignInOutcome } from "../cas/types";
import * as api from "../core/api";
import { ApiError } from "../core/api";
import { useAuthActions, useAuthProfiles } from "../core/auth";
import { deploymentConfig } from "../core/config";
import { mapErrorForDisplay } from "../core/errors";
import {
  isNativeSecurityError,
  nativeAbandonSecurity,
  nativeCompleteSecurity,
  nativeLoginCredentials,
  nativeLoginWithCAS,
  nativeLoginWithCASTicket,
  type NativeLoginOutcome,
  type NativeSecurityErrorShape,
} from "../core/native";
import { isNativeShell } from "../core/platform";
import { canReconnect } from "../core/reconnection";
import {
  loadNativeProfiles,
  loadRefreshInfo,
  saveRefreshInfo,
  updateNativeProfile,
  type Profile,
  type SessionUser,
  type StoredRefreshInfo,
} from "../core/storage";
import {
  decryptAutomationData,
  encryptAutomationData,
  findProfileForUrl,
  findProfileWithSameUrl,
  mergeCapturedSteps,
  type AutomationData,
} from "./automation";
import { checkLockout, clearLockout, recordFailedAttempt, wrongCodeMessage } from "./lockout";
import { CODE_LENGTH, freshFlow, signingIn, type EntFlow, type HomeStep, type LoginEvent, type LoginState } from "./machine";
import type { LoginProgress } from "./progress";
import { detectCasServer, normalizePronoteUrl } from "./url";

const URL_KEY = "quendel_pronote_url";

export const hasAutomation = (p: Profile | undefined): boolean => Boolean(p && p.autoFillENT && p.automationBlob);

/** The French text of a failure (technical kinds mapped); empty when there is none. */
const messageOf = (error: unknown): string =>
  error === undefined || error === null || error === "" ? "" : mapErrorForDisplay(error).message;

const requiresPin = (error: NativeSecurityErrorShape) => error.shouldEnterPIN === true;

export function readSavedUrl(): string {
  try {
    return localStorage.getItem(URL_KEY) ?? "";
  } catch {
    return "";
  }
}

function saveUrl(url: string) {
  try {
    localStorage.setItem(URL_KEY, url);
  } catch {
    // Only a convenience for the next visit.
  }
}

/** Thrown inside a flow that was aborted: it stops without touching the page. */
class Cancelled extends Error {
  constructor() {
    super("cancelled");
    this.name = "Cancelled";
  }
}

/** Opens the Pronote session from what the ENT window handed back. */
const loginFromCas = (pronoteUrl: string, result: CasSignInOutcome, deviceKnown: boolean, navigatorIdentifier?: string) =>
  result.type === "html"
    ? nativeLoginWithCAS(pronoteUrl, result.html, result.deviceUUID, deviceKnown, navigatorIdentifier)
    : nativeLoginWithCASTicket(pronoteUrl, result.identifiant, result.deviceUUID, deviceKnown, navigatorIdentifier);

export interface SignInFlows {
  submitUrl: () => Promise<void>;
  submitCredentials: () => Promise<void>;
  submitPin: () => Promise<void>;
  startEnt: (pronoteUrl: string, options: { automate: boolean; manualOnly: boolean; code?: string }) => Promise<void>;
  connectProfile: (profile: Profile) => Promise<void>;
  onCodeDigit: (digit: string) => void;
  signInDemo: () => Promise<void>;
  /** "Retour", "Annuler", "Passer": the flow under way stops, a pending PIN stop is dropped natively. */
  cancel: () => void;
  deleteProfile: (profile: Profile) => Promise<void>;
  deleteAutomation: (profile: Profile) => Promise<void>;
  commitRename: (profile: Profile) => Promise<void>;
}

export function useSignInFlows(
  state: LoginState,
  dispatch: Dispatch<LoginEvent>,
  progress: Pick<LoginProgress, "setMilestone" | "complete">,
): SignInFlows {
  const navigate = useNavigate();
  const auth = useAuthActions();
  const { profiles, profileStatuses } = useAuthProfiles();
  const native = isNativeShell();
  const { setMilestone, complete } = progress;

  const profilesRef = useRef(profiles);
  profilesRef.current = profiles;
  const home = (): HomeStep => (native && profilesRef.current.length > 0 ? "profiles" : "url");

  // The flow under way; a new one or a cancel aborts it.
  const current = useRef<AbortController | null>(null);
  const begin = (): AbortSignal => {
    current.current?.abort();
    current.current = new AbortController();
    return current.current.signal;
  };
  const alive = (signal: AbortSignal) => {
    if (signal.aborted) throw new Cancelled();
  };

  const record = (outcome: NativeLoginOutcome, pronoteUrl: string) =>
    auth.setNativeSessionAction({ ...outcome, pronoteUrl: outcome.pronoteUrl || pronoteUrl });

  // ---- automation data ----------------------------------------------------------------------

  /** Encrypts the data and stores it in the profile of the URL; fails when encryption or storage fails. */
  const storeAutomation = async (pronoteUrl: string, data: AutomationData, secret: string) => {
    const blob = await encryptAutomationData(data, secret);
    const profile = findProfileForUrl(await loadNativeProfiles(), pronoteUrl);
    if (!profile) return;
    console.log("[Login] Saving encrypted automation blob to profile", profile.id);
    await updateNativeProfile(profile.id, { automationBlob: blob, autoFillENT: true, entFormSteps: undefined, pronotePin: undefined });
    await auth.refreshProfiles();
  };

  /** After an ENT sign-in (and its PIN): save the recording when asked to, then go on. */
  const finishEnt = async (pronoteUrl: string, flow: EntFlow) => {
    if (flow.automate && flow.captured.length > 0 && flow.code) {
      try {
        await storeAutomation(pronoteUrl, { entFormSteps: flow.captured, pronotePin: flow.typedPin }, flow.code);
      } catch (failure) {
        console.error("[Login] Failed to encrypt automation data:", failure);
      }
      navigate("/apercu");
      return;
    }
    if (flow.automate && flow.captured.length > 0) {
      // The recording waits for its code (the page stays until it is chosen or skipped).
      dispatch({ type: "choose-code", flow });
      return;
    }
    navigate("/apercu");
  };

  /** Stores the steps met for the first time during a replay, and the forms filled anew. */
  const mergeNewSteps = async (profileId: string, data: AutomationData, captured: EntFlow["captured"], secret: string, pinPath: boolean) => {
    if (!captured.length || !data.entFormSteps.length || !secret || !profileId) return;
    const { steps, changed } = mergeCapturedSteps(data.entFormSteps, captured);
    if (!changed) return;
    console.log("[Login] Merging", changed, pinPath ? "new step(s) into automation (PIN path)" : "new step(s) into automation");
    try {
      const blob = await encryptAutomationData({ entFormSteps: steps, pronotePin: data.pronotePin }, secret);
      await updateNativeProfile(profileId, { automationBlob: blob });
      await auth.refreshProfiles();
    } catch (failure) {
      console.error(pinPath ? "[Login] Failed to merge new steps (PIN path):" : "[Login] Failed to merge new automation steps:", failure);
    }
  };

  /** A security stop met after the flow was aborted: the half-open session is dropped natively. */
  const abandonIfCancelled = (failure: NativeSecurityErrorShape, signal: AbortSignal) => {
    if (!signal.aborted) return;
    nativeAbandonSecurity(failure.pendingId).catch((error) => console.warn("[Login] abandon_security failed:", error));
    throw new Cancelled();
  };

  // ---- ENT sign-ins ----------------------------------------------------------------------------

  /** Records a sign-in in the ENT window (never replays). Security stops are handled here. */
  const firstEntSignIn = async (pronoteUrl: string, flow: EntFlow, signal: AbortSignal, profile?: Profile) => {
    setMilestone(5, "Ouverture de l'ENT...");
    const result = await openCASWebView(pronoteUrl, profile?.deviceUUID || undefined, undefined, undefined, setMilestone);
    alive(signal);
    flow.captured = result.capturedFormSteps ?? [];
    dispatch({ type: "captured", steps: flow.captured });
    setMilestone(85, "Création de la session Pronote...");
    try {
      const outcome = await loginFromCas(pronoteUrl, result, Boolean(profile?.deviceUUID), profile?.navigatorIdentifier);
      alive(signal);
      setMilestone(95, "Finalisation...");
      await record(outcome, pronoteUrl);
      complete();
      await finishEnt(pronoteUrl, flow);
    } catch (failure) {
      if (!isNativeSecurityError(failure)) throw failure;
      abandonIfCancelled(failure, signal);
      if (!requiresPin(failure)) {
        const outcome = await nativeCompleteSecurity(failure.pendingId);
        alive(signal);
        await record(outcome, pronoteUrl);
        await finishEnt(pronoteUrl, flow);
        return;
      }
      dispatch({ type: "pin-needed", pending: { kind: "native", id: failure.pendingId } });
    }
  };

  /** Replays a saved recording for a profile whose code was just entered. */
  const replayingEntSignIn = async (profile: Profile, pronoteUrl: string, data: AutomationData, secret: string, signal: AbortSignal) => {
    setMilestone(5, "Ouverture de l'ENT...");
    if (data.entFormSteps.length) console.log("[Login] Passing", data.entFormSteps.length, "ENT form steps for replay");
    const result = await openCASWebView(pronoteUrl, profile.deviceUUID || undefined, undefined, data.entFormSteps, setMilestone);
    alive(signal);
    const captured = result.capturedFormSteps ?? [];
    setMilestone(85, "Création de la session Pronote...");
    try {
      const outcome = await loginFromCas(pronoteUrl, result, Boolean(profile.deviceUUID), profile.navigatorIdentifier);
      alive(signal);
      setMilestone(95, "Finalisation...");
      await record(outcome, pronoteUrl);
      complete();
      await mergeNewSteps(profile.id, data, captured, secret, false);
      navigate("/apercu");
    } catch (failure) {
      if (!isNativeSecurityError(failure)) throw failure;
      abandonIfCancelled(failure, signal);
      if (!requiresPin(failure)) {
        const outcome = await nativeCompleteSecurity(failure.pendingId);
        alive(signal);
        await record(outcome, pronoteUrl);
        navigate("/apercu");
        return;
      }
      if (data.pronotePin) {
        console.log("[Login] Auto-submitting saved PIN from automation data");
        try {
          const outcome = await nativeCompleteSecurity(failure.pendingId, data.pronotePin);
          alive(signal);
          await record(outcome, pronoteUrl);
          await mergeNewSteps(profile.id, data, captured, secret, true);
          navigate("/apercu");
          return;
        } catch (pinFailure) {
          if (pinFailure instanceof Cancelled) throw pinFailure;
          console.warn("[Login] Auto-PIN failed, falling back to manual input:", pinFailure);
        }
      }
      dispatch({ type: "pin-needed", pending: { kind: "native", id: failure.pendingId } });
    }
  };

  const startEnt: SignInFlows["startEnt"] = async (pronoteUrl, options) => {
    if (signingIn(state)) return;
    const signal = begin();
    const flow: EntFlow = { ...freshFlow(), automate: options.automate, manualOnly: options.manualOnly, code: options.code ?? "" };
    dispatch({ type: "ent-started", url: pronoteUrl, automate: flow.automate, manualOnly: flow.manualOnly, code: flow.code });
    try {
      await firstEntSignIn(pronoteUrl, flow, signal, findProfileWithSameUrl(profilesRef.current, pronoteUrl));
    } catch (failure) {
      if (failure instanceof Cancelled || signal.aborted) return;
      dispatch({ type: "sign-in-failed", message: messageOf(failure) || "Impossible de se connecter", home: home() });
    }
  };

  const unlockProfile = async (profile: Profile, secret: string) => {
    if (signingIn(state)) return;
    if (checkLockout(profile.id).locked) {
      dispatch({ type: "code-refused", message: "Trop de tentatives" });
      return;
    }
    let data: AutomationData;
    try {
      data = await decryptAutomationData(profile.automationBlob as string, secret);
    } catch {
      dispatch({ type: "code-refused", message: wrongCodeMessage(recordFailedAttempt(profile.id)) });
      return;
    }
    clearLockout(profile.id);
    const pronoteUrl = normalizePronoteUrl(profile.pronoteUrl);
    const signal = begin();
    dispatch({ type: "replay-started", url: pronoteUrl });
    try {
      await replayingEntSignIn(profile, pronoteUrl, data, secret, signal);
    } catch (failure) {
      if (failure instanceof Cancelled || signal.aborted) return;
      dispatch({ type: "sign-in-failed", message: messageOf(failure) || "Impossible de se reconnecter", home: "profiles" });
    }
  };

  // ---- saved accounts --------------------------------------------------------------------------

  const connectProfile = async (profile: Profile) => {
    if (signingIn(state) || profileStatuses[profile.id] === "connecting") return;
    dispatch({ type: "switching", id: profile.id });
    try {
      await auth.switchProfile(profile.id);
      navigate("/apercu");
      return;
    } catch {
      // Try a fresh reconnection, then a new sign-in.
    }
    try {
      if (canReconnect(profile)) {
        await auth.reconnectProfile(profile.id);
        await auth.switchProfile(profile.id);
        navigate("/apercu");
        return;
      }
    } catch {
      // A new sign-in is needed.
    } finally {
      dispatch({ type: "switching", id: null });
    }
    // A password account goes back to its user name and password, an ENT account to the ENT choice.
    const pronoteUrl = normalizePronoteUrl(profile.pronoteUrl);
    dispatch({ type: "check-url", url: pronoteUrl });
    const viaEnt = native ? await detectCasServer(pronoteUrl) : false;
    dispatch({ type: "url-checked", step: viaEnt ? "automation-choice" : "credentials" });
  };

  const deleteProfile = async (profile: Profile) => {
    dispatch({ type: "menu", id: null });
    const wasLast = profilesRef.current.length <= 1;
    await auth.removeProfile(profile.id);
    if (wasLast) dispatch({ type: "go", step: "url" });
  };

  const deleteAutomation = async (profile: Profile) => {
    dispatch({ type: "menu", id: null });
    await updateNativeProfile(profile.id, { automationBlob: undefined, entFormSteps: undefined, pronotePin: undefined, autoFillENT: false });
    clearLockout(profile.id);
    await auth.refreshProfiles();
  };

  const commitRename = async (profile: Profile) => {
    const name = state.renameValue.trim();
    if (!name) return;
    dispatch({ type: "rename", id: null });
    await auth.renameProfile(profile.id, name);
  };

  // ---- code digits -------------------------------------------------------------------------------

  const saveSecretCode = async (secret: string) => {
    const { captured, typedPin } = state.flow;
    if (!captured.length) {
      dispatch({ type: "code-refused", message: "Aucune étape ENT capturée" });
      return;
    }
    try {
      await storeAutomation(state.url, { entFormSteps: captured, pronotePin: typedPin }, secret);
      navigate("/apercu");
    } catch (failure) {
      dispatch({ type: "code-refused", message: messageOf(failure) || "Erreur lors du chiffrement" });
    }
  };

  const onCodeDigit = (digit: string) => {
    const next = (state.code + digit).slice(0, CODE_LENGTH);
    dispatch({ type: "code-digit", digit });
    if (next.length < CODE_LENGTH) return;
    const selected = profilesRef.current.find((p) => p.id === state.selectedId);
    if (state.step === "profiles" && selected && hasAutomation(selected)) void unlockProfile(selected, next);
    else if (state.step === "automation-choice") void startEnt(state.url, { automate: true, manualOnly: false, code: next });
    else if (state.step === "set-secret-code") void saveSecretCode(next);
  };

  // ---- address, user name and password, PIN, demo -----------------------------------------------

  const submitUrl = async () => {
    if (!state.url.trim()) {
      dispatch({ type: "error", message: "Entrez l'URL de votre Pronote" });
      return;
    }
    const pronoteUrl = normalizePronoteUrl(state.url);
    saveUrl(pronoteUrl);
    dispatch({ type: "check-url", url: pronoteUrl });
    try {
      const viaEnt = native ? await detectCasServer(pronoteUrl) : false;
      dispatch({ type: "url-checked", step: viaEnt ? "automation-choice" : "credentials" });
    } catch (failure) {
      dispatch({ type: "sign-in-failed", message: messageOf(failure) || "Impossible de contacter le serveur Pronote", home: home() });
    }
  };

  const submitCredentials = async () => {
    const { username, password, birthDate } = state;
    if (!username || !password) {
      dispatch({ type: "error", message: "Identifiant et mot de passe requis" });
      return;
    }
    const pronoteUrl = normalizePronoteUrl(state.url);
    const signal = begin();
    dispatch({ type: "submitting" });
    try {
      if (native) {
        const outcome = await nativeLoginCredentials(pronoteUrl, username, password);
        alive(signal);
        await record(outcome, pronoteUrl);
      } else {
        const saved = loadRefreshInfo(pronoteUrl);
        const info = (await auth.loginAction(
          pronoteUrl,
          username,
          password,
          birthDate || undefined,
          undefined,
          saved?.deviceUUID,
          saved?.token,
          saved?.username,
          undefined,
          saved?.navigatorIdentifier,
        )) as StoredRefreshInfo | null;
        if (info) saveRefreshInfo(pronoteUrl, info);
      }
      navigate("/apercu");
    } catch (failure) {
      if (failure instanceof Cancelled) return;
      if (isNativeSecurityError(failure)) {
        try {
          abandonIfCancelled(failure, signal);
          if (!requiresPin(failure)) {
            const outcome = await nativeCompleteSecurity(failure.pendingId);
            alive(signal);
            await record(outcome, pronoteUrl);
            navigate("/apercu");
            return;
          }
          dispatch({ type: "pin-needed", pending: { kind: "native", id: failure.pendingId } });
        } catch (completion) {
          if (completion instanceof Cancelled) return;
          dispatch({ type: "sign-in-failed", message: messageOf(completion) || "Erreur de connexion" });
        }
        return;
      }
      const data = failure instanceof ApiError ? failure.data : {};
      if (data && data.error === "PRONOTE_PIN_REQUIRED" && typeof data.pendingSessionId === "string") {
        console.log("[Login] PIN required, pendingSessionId:", data.pendingSessionId);
        dispatch({ type: "pin-needed", pending: { kind: "companion", id: data.pendingSessionId } });
        return;
      }
      const details =
        (failure instanceof ApiError && failure.details) || (data && typeof data.details === "string" ? data.details : "");
      console.log("[Login] Error:", failure instanceof Error ? failure.message : failure, "| Details:", details, "| Data:", data);
      dispatch({ type: "sign-in-failed", message: (messageOf(failure) || "Erreur de connexion") + (details ? " — " + details : "") });
    }
  };

  const submitPin = async () => {
    const { pin, pending } = state;
    if (!pin) {
      dispatch({ type: "error", message: "Entrez votre PIN Pronote" });
      return;
    }
    if (!pending) {
      dispatch({ type: "error", message: "Erreur interne: pas de session en attente" });
      return;
    }
    const pronoteUrl = normalizePronoteUrl(state.url);
    const signal = begin();
    dispatch({ type: "submitting" });
    try {
      if (pending.kind === "companion") {
        const reply = await api.completeSecurity(pending.id, pin);
        alive(signal);
        dispatch({ type: "pin-accepted" });
        if (typeof reply.token === "string" && reply.user) {
          auth.setSessionAction(reply.token, reply.user as SessionUser);
          if (reply.refreshInfo && typeof reply.refreshInfo === "object") {
            saveRefreshInfo(pronoteUrl, reply.refreshInfo as StoredRefreshInfo);
          }
          navigate("/apercu");
        } else {
          dispatch({ type: "pin-refused", message: "" });
        }
        return;
      }
      const outcome = await nativeCompleteSecurity(pending.id, pin);
      alive(signal);
      await record(outcome, pronoteUrl);
      dispatch({ type: "pin-accepted" });
      await finishEnt(pronoteUrl, { ...state.flow, typedPin: state.flow.automate ? pin : undefined });
    } catch (failure) {
      if (failure instanceof Cancelled || signal.aborted) return;
      dispatch({ type: "pin-refused", message: messageOf(failure) || "Erreur de validation du PIN" });
    }
  };

  const signInDemo = async () => {
    if (signingIn(state)) return;
    dispatch({ type: "demo", busy: true });
    try {
      const pronoteUrl = normalizePronoteUrl(deploymentConfig.demoServerUrl);
      const { demoUsername, demoPassword } = deploymentConfig;
      if (native) {
        const outcome = await nativeLoginCredentials(pronoteUrl, demoUsername, demoPassword);
        await auth.setNativeSessionAction({ ...outcome, pronoteUrl: outcome.pronoteUrl || pronoteUrl }, "Demo Pronote");
      } else {
        await auth.loginAction(pronoteUrl, demoUsername, demoPassword);
      }
      navigate("/apercu");
    } catch (failure) {
      dispatch({ type: "demo", busy: false, error: messageOf(failure) || "Erreur de connexion au demo" });
    }
  };

  const cancel = () => {
    current.current?.abort();
    current.current = null;
    if (state.pending?.kind === "native") {
      nativeAbandonSecurity(state.pending.id).catch((error) => console.warn("[Login] abandon_security failed:", error));
    }
    dispatch({ type: "reset", home: home() });
  };

  return {
    submitUrl,
    submitCredentials,
    submitPin,
    startEnt,
    connectProfile,
    onCodeDigit,
    signInDemo,
    cancel,
    deleteProfile,
    deleteAutomation,
    commitRename,
  };
}

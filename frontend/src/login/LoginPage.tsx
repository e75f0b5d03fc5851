/**
 * The sign-in screen: saved accounts, server address, user name and password, the ENT sign-in
 * in the secondary window with its optional recording (encrypted under a 4-digit code) and
 * replay, the Pronote security PIN, and the demonstration account.
 */
import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { Link, useNavigate } from "react-router-dom";
import { openCASWebView } from "../cas/casWebView";
import type { CapturedStep, CasSignInOutcome } from "../cas/types";
import * as api from "../core/api";
import { ApiError } from "../core/api";
import { useAuth } from "../core/auth";
import { deploymentConfig } from "../core/config";
import { mapErrorForDisplay } from "../core/errors";
import {
  isNativeSecurityError,
  nativeCompleteSecurity,
  nativeLoginCredentials,
  nativeLoginWithCAS,
  nativeLoginWithCASTicket,
  type NativeLoginOutcome,
  type NativeSecurityErrorShape,
} from "../core/native";
import { isMobileShell, isNativeShell } from "../core/platform";
import {
  loadActiveProfileId,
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
  newStepsToMerge,
  type AutomationData,
} from "./automation";
import { DigitPad } from "./DigitPad";
import { checkLockout, clearLockout, formatRemaining, recordFailedAttempt, wrongCodeMessage } from "./lockout";
import { ProgressDisplay, useLoginProgress } from "./progress";
import { detectCasServer, normalizePronoteUrl } from "./url";
import "./login.css";

export type LoginStep =
  | "profiles"
  | "url"
  | "credentials"
  | "automation-choice"
  | "set-secret-code"
  | "cas-loading"
  | "security-pin";

const URL_KEY = "quendel_pronote_url";
const CODE_LENGTH = 4;
const PIN_LENGTH = 8;

/** The ENT sign-in under way: what it records and with which code it will be saved. */
interface EntFlow {
  manualOnly: boolean;
  automate: boolean;
  code: string;
  captured: CapturedStep[];
  typedPin?: string;
}

const freshFlow = (): EntFlow => ({ manualOnly: false, automate: false, code: "", captured: [] });

const hasAutomation = (p: Profile | undefined): boolean => Boolean(p && p.autoFillENT && p.automationBlob);

/** The French text of a failure (technical kinds mapped by name); empty when there is none. */
const messageOf = (error: unknown): string =>
  error === undefined || error === null || error === "" ? "" : mapErrorForDisplay(error).message;

const requiresPin = (error: NativeSecurityErrorShape) => error.shouldEnterPIN === true;

function readSavedUrl(): string {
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

// ---- small pieces ---------------------------------------------------------------------------

function Header() {
  return (
    <div className="mb-6 text-center">
      <img src="/logo-kavel.svg" alt="" width={64} height={64} className="mx-auto mb-3 h-16 w-16" />
      <h1 className="font-display text-3xl font-bold tracking-tight text-slate-900">Kavel</h1>
      <p className="mt-1 text-sm font-semibold text-slate-600">Client Pronote léger pour les enseignants</p>
    </div>
  );
}

function ErrorLine({ text }: { text: string }) {
  if (!text) return null;
  return (
    <p role="alert" className="my-3 rounded-lg bg-red-50 px-3 py-2 text-sm font-medium text-red-700">
      {text}
    </p>
  );
}

function Title({ children, badge }: { children: ReactNode; badge?: string }) {
  return (
    <h2 className="mb-1 flex items-center justify-center gap-2 text-center text-xl font-bold text-slate-900">
      {children}
      {badge ? (
        <span className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-800">{badge}</span>
      ) : null}
    </h2>
  );
}

const primaryButton =
  "w-full rounded-xl bg-blue-800 px-4 py-3 font-semibold text-white shadow transition hover:bg-blue-900 disabled:opacity-50 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-400";
const secondaryButton =
  "w-full rounded-xl border border-slate-300 bg-white px-4 py-3 font-semibold text-slate-700 transition hover:bg-slate-50 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-400";
const linkButton = "text-sm font-semibold text-blue-800 underline-offset-2 hover:underline";
const fieldClass =
  "mt-1 w-full rounded-xl border border-slate-300 px-3 py-2.5 text-slate-900 focus:border-blue-700 focus:outline-none focus:ring-2 focus:ring-blue-200";

function DotsField({ count, placeholder, label }: { count: number; placeholder: string; label: string }) {
  return (
    <input
      readOnly
      type="text"
      aria-label={label}
      placeholder={placeholder}
      value={"●".repeat(count)}
      className={`${fieldClass} mb-3 text-center text-2xl tracking-[0.5em] placeholder:text-base placeholder:tracking-normal`}
    />
  );
}

function Spinner({ label }: { label?: string }) {
  return (
    <span
      className="inline-block h-4 w-4 animate-spin rounded-full border-2 border-blue-800 border-t-transparent"
      role={label ? "status" : undefined}
      aria-label={label}
    />
  );
}

function PageFrame({ children, demoBusy, onDemo }: { children: ReactNode; demoBusy: boolean; onDemo: () => void }) {
  return (
    <main id="main-content" className="kavel-login-frame relative flex min-h-screen items-center justify-center overflow-hidden p-4">
      {[1, 2, 3, 4, 5].map((n) => (
        <span key={n} className={`kavel-login-shape kavel-login-shape-${n}`} aria-hidden="true" />
      ))}
      <div className="absolute right-4 top-4 z-10 flex items-center gap-2">
        <button
          type="button"
          title="Connexion au compte demo"
          onClick={onDemo}
          disabled={demoBusy}
          className="rounded-full bg-white/15 px-4 py-2 text-sm font-semibold text-white backdrop-blur transition hover:bg-white/25 disabled:opacity-60"
        >
          {demoBusy ? "Connexion..." : "Demo"}
        </button>
        <Link
          to="/accessibility"
          title="Accessibilité"
          aria-label="Accessibilité"
          className="flex h-9 w-9 items-center justify-center rounded-full bg-white/15 text-white backdrop-blur transition hover:bg-white/25"
        >
          <svg viewBox="0 0 24 24" className="h-5 w-5" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
            <circle cx="12" cy="4" r="2" />
            <path d="M4 8l8 2 8-2M12 10v5m0 0l-4 6m4-6l4 6" />
          </svg>
        </Link>
      </div>
      <section className="kavel-login-card relative z-10 w-full max-w-md rounded-3xl bg-white p-7 shadow-2xl">{children}</section>
    </main>
  );
}

function HelpPanel({ onClose }: { onClose: () => void }) {
  const domain = deploymentConfig.pronoteHostingDomain;
  return (
    <div>
      <Title>Trouver mon URL</Title>
      <div className="mt-4 space-y-4 text-sm text-slate-700">
        <section className="rounded-xl bg-slate-50 p-4">
          <h3 className="mb-1 font-bold text-slate-900">Numéro UAI</h3>
          <p>
            Le numéro UAI (7 chiffres + 1 lettre) identifie votre établissement. Exemple : <strong>0123456A</strong>.
          </p>
          <p className="mt-1">Votre direction ou votre rectorat peut vous le communiquer.</p>
        </section>
        <section className="rounded-xl bg-slate-50 p-4">
          <h3 className="mb-1 font-bold text-slate-900">URL complète</h3>
          <p>
            Connectez-vous à Pronote dans un navigateur : la barre d'adresse affiche une adresse du type{" "}
            <strong>https://0123456a.{domain}/pronote/</strong>.
          </p>
          <p className="mt-1">Collez-la directement dans le champ.</p>
        </section>
      </div>
      <button type="button" className={`${secondaryButton} mt-5`} onClick={onClose}>
        Retour
      </button>
    </div>
  );
}

// ---- the page -------------------------------------------------------------------------------

export function LoginPage({ addMode: openedInAddMode = false }: { addMode?: boolean }) {
  const navigate = useNavigate();
  const auth = useAuth();
  const {
    profiles,
    profileStatuses,
    loginAction,
    setSessionAction,
    setNativeSessionAction,
    switchProfile,
    reconnectProfile,
    removeProfile,
    renameProfile,
    refreshProfiles,
  } = auth;
  const native = isNativeShell();
  useMobileStatusBarOverlay();

  const [addMode, setAddMode] = useState(openedInAddMode);
  const [step, setStep] = useState<LoginStep>(() =>
    native && profiles.length > 0 && !openedInAddMode ? "profiles" : "url",
  );
  const [url, setUrl] = useState(() => (openedInAddMode ? "" : readSavedUrl()));
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [birthDate, setBirthDate] = useState("");
  const [pin, setPin] = useState("");
  const [code, setCode] = useState("");
  const [codeError, setCodeError] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [demoBusy, setDemoBusy] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [switchingId, setSwitchingId] = useState<string | null>(null);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [renameValue, setRenameValue] = useState("");
  const [menuId, setMenuId] = useState<string | null>(null);
  const [showHelp, setShowHelp] = useState(false);
  const [showCodeEntry, setShowCodeEntry] = useState(false);
  const [lockRemaining, setLockRemaining] = useState(0);

  const progress = useLoginProgress(busy);
  const { setMilestone, complete } = progress;

  // Values read by the sign-in flows across their awaits.
  const flow = useRef<EntFlow>(freshFlow());
  const pendingId = useRef<string | null>(null);
  const pendingSessionId = useRef<string | null>(null);
  const codeRef = useRef("");
  // Incremented by every reset: a flow that outlives its page state stops quietly.
  const generation = useRef(0);
  const profilesRef = useRef(profiles);
  profilesRef.current = profiles;

  const hasProfiles = profiles.length > 0;
  const homeStep = useCallback((): LoginStep => (native && profilesRef.current.length > 0 ? "profiles" : "url"), [native]);

  // Start of the page: the step follows the saved accounts.
  useEffect(() => {
    if (step === "url" && native && hasProfiles && !addMode) setStep("profiles");
  }, [step, native, hasProfiles, addMode]);

  useEffect(() => {
    if (!native || !hasProfiles || selectedId !== null) return;
    let cancelled = false;
    loadActiveProfileId()
      .catch(() => null)
      .then((saved) => {
        if (cancelled) return;
        const list = profilesRef.current;
        setSelectedId((current) => current ?? (list.find((p) => p.id === saved) ?? list[0])?.id ?? null);
      });
    return () => {
      cancelled = true;
    };
  }, [native, hasProfiles, selectedId]);

  const selected = profiles.find((p) => p.id === selectedId);
  const selectedAutomated = hasAutomation(selected);

  // Lockout of the selected profile, refreshed every second while it lasts.
  useEffect(() => {
    if (!selectedAutomated || !selectedId) {
      setLockRemaining(0);
      return;
    }
    const refresh = () => {
      const state = checkLockout(selectedId);
      setLockRemaining(state.locked ? state.remainingMs : 0);
      return state.locked;
    };
    if (!refresh()) return;
    const timer = setInterval(() => {
      if (!refresh()) clearInterval(timer);
    }, 1000);
    return () => clearInterval(timer);
  }, [selectedAutomated, selectedId, codeError]);

  // An open row menu closes on any click outside it.
  useEffect(() => {
    if (!menuId) return;
    const close = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (target && target.closest(`[data-menu-for="${menuId}"]`)) return;
      setMenuId(null);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [menuId]);

  const setCodeDigits = (value: string) => {
    codeRef.current = value;
    setCode(value);
  };

  const reset = useCallback(() => {
    generation.current++;
    setError("");
    setCodeError("");
    setUsername("");
    setPassword("");
    setPin("");
    codeRef.current = "";
    setCode("");
    pendingId.current = null;
    pendingSessionId.current = null;
    setAddMode(false);
    setMenuId(null);
    setShowCodeEntry(false);
    flow.current = freshFlow();
    setBusy(false);
    setStep(homeStep());
  }, [homeStep]);

  // ---- saving the automation data ----------------------------------------------------------

  /** Encrypts the data and stores it in the profile of the URL; fails when encryption or storage fails. */
  const storeAutomation = useCallback(
    async (pronoteUrl: string, data: AutomationData, secret: string) => {
      const blob = await encryptAutomationData(data, secret);
      const profile = findProfileForUrl(await loadNativeProfiles(), pronoteUrl);
      if (!profile) return;
      console.log("[Login] Saving encrypted automation blob to profile", profile.id);
      await updateNativeProfile(profile.id, {
        automationBlob: blob,
        autoFillENT: true,
        entFormSteps: undefined,
        pronotePin: undefined,
      });
      await refreshProfiles();
    },
    [refreshProfiles],
  );

  /** After an ENT sign-in (and its PIN): save the recording when asked to, then go on. */
  const finishEnt = useCallback(
    async (pronoteUrl: string) => {
      const current = flow.current;
      if (current.automate && current.captured.length > 0 && current.code) {
        setBusy(false);
        try {
          await storeAutomation(pronoteUrl, { entFormSteps: current.captured, pronotePin: current.typedPin }, current.code);
        } catch (failure) {
          console.error("[Login] Failed to encrypt automation data:", failure);
        }
        flow.current = freshFlow();
        navigate("/apercu");
        return;
      }
      if (current.automate && current.captured.length > 0) {
        setUrl(pronoteUrl);
        codeRef.current = "";
        setCode("");
        setStep("set-secret-code");
        setBusy(false);
        return;
      }
      current.captured = [];
      navigate("/apercu");
    },
    [navigate, storeAutomation],
  );

  /** Opens the Pronote session from what the ENT window handed back. */
  const loginFromCas = useCallback(
    (pronoteUrl: string, result: CasSignInOutcome, deviceKnown: boolean, navigatorIdentifier?: string) =>
      result.type === "html"
        ? nativeLoginWithCAS(pronoteUrl, result.html, result.deviceUUID, deviceKnown, navigatorIdentifier)
        : nativeLoginWithCASTicket(pronoteUrl, result.identifiant, result.deviceUUID, deviceKnown, navigatorIdentifier),
    [],
  );

  const record = useCallback(
    async (outcome: NativeLoginOutcome, pronoteUrl: string) =>
      setNativeSessionAction({ ...outcome, pronoteUrl: outcome.pronoteUrl || pronoteUrl }),
    [setNativeSessionAction],
  );

  /** Records a recording sign-in (never replays). Security stops are handled here. */
  const firstEntSignIn = useCallback(
    async (pronoteUrl: string, deviceUUID?: string, navigatorIdentifier?: string) => {
      const run = generation.current;
      setStep("cas-loading");
      setMilestone(5, "Ouverture de l'ENT...");
      const result = await openCASWebView(pronoteUrl, deviceUUID || undefined, undefined, undefined, setMilestone);
      if (run !== generation.current) return;
      flow.current.captured = result.capturedFormSteps ?? [];
      setMilestone(85, "Création de la session Pronote...");
      try {
        const outcome = await loginFromCas(pronoteUrl, result, Boolean(deviceUUID), navigatorIdentifier);
        if (run !== generation.current) return;
        setMilestone(95, "Finalisation...");
        await record(outcome, pronoteUrl);
        complete();
        await finishEnt(pronoteUrl);
      } catch (failure) {
        if (!isNativeSecurityError(failure)) throw failure;
        if (!requiresPin(failure)) {
          const outcome = await nativeCompleteSecurity(failure.pendingId);
          await record(outcome, pronoteUrl);
          await finishEnt(pronoteUrl);
          return;
        }
        pendingId.current = failure.pendingId;
        setStep("security-pin");
        setBusy(false);
      }
    },
    [complete, finishEnt, loginFromCas, record, setMilestone],
  );

  /** Stores the steps met for the first time during a replay, appended to the saved ones. */
  const mergeNewSteps = useCallback(
    async (profileId: string, data: AutomationData, secret: string, pinPath: boolean) => {
      const captured = flow.current.captured;
      if (!captured.length || !data.entFormSteps.length || !secret || !profileId) return;
      const fresh = newStepsToMerge(data.entFormSteps, captured);
      if (!fresh.length) return;
      console.log("[Login] Merging", fresh.length, pinPath ? "new step(s) into automation (PIN path)" : "new step(s) into automation");
      try {
        const blob = await encryptAutomationData(
          { entFormSteps: [...data.entFormSteps, ...fresh], pronotePin: data.pronotePin },
          secret,
        );
        await updateNativeProfile(profileId, { automationBlob: blob });
        await refreshProfiles();
      } catch (failure) {
        console.error(pinPath ? "[Login] Failed to merge new steps (PIN path):" : "[Login] Failed to merge new automation steps:", failure);
      }
    },
    [refreshProfiles],
  );

  /** Replays a saved recording for a profile whose code was just entered. */
  const replayingEntSignIn = useCallback(
    async (profile: Profile, pronoteUrl: string, data: AutomationData, secret: string) => {
      const run = generation.current;
      setStep("cas-loading");
      setMilestone(5, "Ouverture de l'ENT...");
      if (data.entFormSteps.length) console.log("[Login] Passing", data.entFormSteps.length, "ENT form steps for replay");
      const result = await openCASWebView(pronoteUrl, profile.deviceUUID || undefined, undefined, data.entFormSteps, setMilestone);
      if (run !== generation.current) return;
      flow.current.captured = result.capturedFormSteps ?? [];
      setMilestone(85, "Création de la session Pronote...");
      try {
        const outcome = await loginFromCas(pronoteUrl, result, Boolean(profile.deviceUUID), profile.navigatorIdentifier);
        if (run !== generation.current) return;
        setMilestone(95, "Finalisation...");
        await record(outcome, pronoteUrl);
        complete();
        await mergeNewSteps(profile.id, data, secret, false);
        flow.current.captured = [];
        navigate("/apercu");
      } catch (failure) {
        if (!isNativeSecurityError(failure)) throw failure;
        if (!requiresPin(failure)) {
          const outcome = await nativeCompleteSecurity(failure.pendingId);
          await record(outcome, pronoteUrl);
          navigate("/apercu");
          return;
        }
        if (data.pronotePin) {
          console.log("[Login] Auto-submitting saved PIN from automation data");
          try {
            const outcome = await nativeCompleteSecurity(failure.pendingId, data.pronotePin);
            await record(outcome, pronoteUrl);
            await mergeNewSteps(profile.id, data, secret, true);
            flow.current.captured = [];
            navigate("/apercu");
            return;
          } catch (pinFailure) {
            console.warn("[Login] Auto-PIN failed, falling back to manual input:", pinFailure);
          }
        }
        pendingId.current = failure.pendingId;
        setStep("security-pin");
        setBusy(false);
      }
    },
    [complete, loginFromCas, mergeNewSteps, navigate, record, setMilestone],
  );

  /** Starts the ENT sign-in from the automation choice or a profile menu. */
  const startEnt = useCallback(
    async (pronoteUrl: string, options: { automate: boolean; manualOnly: boolean; code?: string }) => {
      flow.current = { ...freshFlow(), automate: options.automate, manualOnly: options.manualOnly, code: options.code ?? "" };
      const run = generation.current;
      const profile = findProfileWithSameUrl(profilesRef.current, pronoteUrl);
      setUrl(pronoteUrl);
      setError("");
      setBusy(true);
      try {
        await firstEntSignIn(pronoteUrl, profile?.deviceUUID, profile?.navigatorIdentifier);
      } catch (failure) {
        if (run !== generation.current) return;
        setError(messageOf(failure) || "Impossible de se connecter");
        setStep(homeStep());
        setBusy(false);
      }
    },
    [firstEntSignIn, homeStep],
  );

  // ---- profiles --------------------------------------------------------------------------

  const connectProfile = useCallback(
    async (profile: Profile) => {
      if (profileStatuses[profile.id] === "connecting") return;
      setError("");
      setSwitchingId(profile.id);
      try {
        await switchProfile(profile.id);
        navigate("/apercu");
        return;
      } catch {
        // Try a fresh reconnection, then a new sign-in.
      }
      try {
        if (profile.pronoteToken) {
          await reconnectProfile(profile.id);
          await switchProfile(profile.id);
          navigate("/apercu");
          return;
        }
      } catch {
        // A new sign-in is needed.
      } finally {
        setSwitchingId(null);
      }
      const pronoteUrl = normalizePronoteUrl(profile.pronoteUrl);
      setUrl(pronoteUrl);
      // A password account goes back to its user name and password, an ENT account to the ENT choice.
      setBusy(true);
      const viaEnt = native ? await detectCasServer(pronoteUrl) : false;
      setBusy(false);
      setStep(viaEnt ? "automation-choice" : "credentials");
    },
    [native, navigate, profileStatuses, reconnectProfile, switchProfile],
  );

  const unlockProfile = useCallback(
    async (profile: Profile, secret: string) => {
      if (checkLockout(profile.id).locked) {
        setCodeError("Trop de tentatives");
        setCodeDigits("");
        return;
      }
      let data: AutomationData;
      try {
        data = await decryptAutomationData(profile.automationBlob as string, secret);
      } catch {
        const lock = recordFailedAttempt(profile.id);
        setCodeError(wrongCodeMessage(lock));
        setCodeDigits("");
        return;
      }
      clearLockout(profile.id);
      setCodeDigits("");
      setCodeError("");
      const pronoteUrl = normalizePronoteUrl(profile.pronoteUrl);
      setUrl(pronoteUrl);
      flow.current = freshFlow();
      const run = generation.current;
      setBusy(true);
      try {
        await replayingEntSignIn(profile, pronoteUrl, data, secret);
      } catch (failure) {
        if (run !== generation.current) return;
        setError(messageOf(failure) || "Impossible de se reconnecter");
        setStep("profiles");
        setBusy(false);
      }
    },
    [replayingEntSignIn],
  );

  const onProfileClick = (profile: Profile) => {
    if (renamingId === profile.id || switchingId === profile.id || busy) return;
    if (!hasAutomation(profile)) {
      void connectProfile(profile);
      return;
    }
    setSelectedId(profile.id);
    setCodeDigits("");
    setCodeError("");
  };

  const deleteProfile = async (profile: Profile) => {
    setMenuId(null);
    const wasLast = profilesRef.current.length <= 1;
    await removeProfile(profile.id);
    if (wasLast) setStep("url");
  };

  const deleteAutomation = async (profile: Profile) => {
    setMenuId(null);
    await updateNativeProfile(profile.id, {
      automationBlob: undefined,
      entFormSteps: undefined,
      pronotePin: undefined,
      autoFillENT: false,
    });
    clearLockout(profile.id);
    await refreshProfiles();
  };

  const commitRename = async (profile: Profile) => {
    const name = renameValue.trim();
    if (!name) return;
    setRenamingId(null);
    await renameProfile(profile.id, name);
  };

  // ---- code digits -------------------------------------------------------------------------

  const saveSecretCode = async (secret: string) => {
    const captured = flow.current.captured;
    if (!captured.length) {
      setCodeError("Aucune étape ENT capturée");
      setCodeDigits("");
      return;
    }
    try {
      await storeAutomation(url, { entFormSteps: captured, pronotePin: flow.current.typedPin }, secret);
      flow.current = freshFlow();
      navigate("/apercu");
    } catch (failure) {
      setCodeError(messageOf(failure) || "Erreur lors du chiffrement");
      setCodeDigits("");
    }
  };

  const onCodeDigit = (digit: string) => {
    const next = (codeRef.current + digit).slice(0, CODE_LENGTH);
    setCodeDigits(next);
    if (next.length < CODE_LENGTH) return;
    if (step === "profiles" && selected && hasAutomation(selected)) void unlockProfile(selected, next);
    else if (step === "automation-choice") void startEnt(url, { automate: true, manualOnly: false, code: next });
    else if (step === "set-secret-code") void saveSecretCode(next);
  };

  const onCodeBackspace = () => setCodeDigits(codeRef.current.slice(0, -1));

  const codeEntry = (
    <>
      <DotsField count={code.length} placeholder="Code à 4 chiffres" label="Code secret" />
      <DigitPad digits={code} onDigit={onCodeDigit} onBackspace={onCodeBackspace} maxLength={CODE_LENGTH} />
    </>
  );

  // ---- url, credentials, PIN, demo -------------------------------------------------------------

  const submitUrl = async (event: FormEvent) => {
    event.preventDefault();
    if (!url.trim()) {
      setError("Entrez l'URL de votre Pronote");
      return;
    }
    const pronoteUrl = normalizePronoteUrl(url);
    setUrl(pronoteUrl);
    saveUrl(pronoteUrl);
    setError("");
    setBusy(true);
    try {
      if (native) setStep((await detectCasServer(pronoteUrl)) ? "automation-choice" : "credentials");
      else setStep("credentials");
    } catch (failure) {
      setError(messageOf(failure) || "Impossible de contacter le serveur Pronote");
      setStep(homeStep());
    } finally {
      setBusy(false);
    }
  };

  const submitCredentials = async (event: FormEvent) => {
    event.preventDefault();
    if (!username || !password) {
      setError("Identifiant et mot de passe requis");
      return;
    }
    const pronoteUrl = normalizePronoteUrl(url);
    setError("");
    setBusy(true);
    try {
      if (native) {
        const outcome = await nativeLoginCredentials(pronoteUrl, username, password);
        await record(outcome, pronoteUrl);
      } else {
        const saved = loadRefreshInfo(pronoteUrl);
        const info = (await loginAction(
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
      if (isNativeSecurityError(failure)) {
        try {
          if (!requiresPin(failure)) {
            const outcome = await nativeCompleteSecurity(failure.pendingId);
            await record(outcome, pronoteUrl);
            navigate("/apercu");
            return;
          }
          pendingId.current = failure.pendingId;
          setStep("security-pin");
        } catch (completion) {
          setError(messageOf(completion) || "Erreur de connexion");
        }
        setBusy(false);
        return;
      }
      const data = failure instanceof ApiError ? failure.data : {};
      if (data && data.error === "PRONOTE_PIN_REQUIRED" && typeof data.pendingSessionId === "string") {
        console.log("[Login] PIN required, pendingSessionId:", data.pendingSessionId);
        pendingSessionId.current = data.pendingSessionId;
        setStep("security-pin");
        setBusy(false);
        return;
      }
      const details =
        (failure instanceof ApiError && failure.details) || (data && typeof data.details === "string" ? data.details : "");
      console.log("[Login] Error:", messageOf(failure), "| Details:", details, "| Data:", data);
      setError((messageOf(failure) || "Erreur de connexion") + (details ? " — " + details : ""));
      setBusy(false);
    }
  };

  const submitPin = async () => {
    if (!pin) {
      setError("Entrez votre PIN Pronote");
      return;
    }
    if (!pendingId.current && !pendingSessionId.current) {
      setError("Erreur interne: pas de session en attente");
      return;
    }
    const pronoteUrl = normalizePronoteUrl(url);
    setError("");
    setBusy(true);
    try {
      if (pendingSessionId.current) {
        const id = pendingSessionId.current;
        const reply = await api.completeSecurity(id, pin);
        pendingSessionId.current = null;
        if (typeof reply.token === "string" && reply.user) {
          setSessionAction(reply.token, reply.user as SessionUser);
          if (reply.refreshInfo && typeof reply.refreshInfo === "object") {
            saveRefreshInfo(pronoteUrl, reply.refreshInfo as StoredRefreshInfo);
          }
          navigate("/apercu");
        } else {
          setBusy(false);
        }
        return;
      }
      const outcome = await nativeCompleteSecurity(pendingId.current as string, pin);
      await record(outcome, pronoteUrl);
      if (flow.current.automate) flow.current.typedPin = pin;
      pendingId.current = null;
      setPin("");
      await finishEnt(pronoteUrl);
    } catch (failure) {
      setError(messageOf(failure) || "Erreur de validation du PIN");
      setPin("");
      setBusy(false);
    }
  };

  const signInDemo = async () => {
    setError("");
    setDemoBusy(true);
    try {
      const pronoteUrl = normalizePronoteUrl(deploymentConfig.demoServerUrl);
      const { demoUsername, demoPassword } = deploymentConfig;
      if (native) {
        const outcome = await nativeLoginCredentials(pronoteUrl, demoUsername, demoPassword);
        await setNativeSessionAction({ ...outcome, pronoteUrl: outcome.pronoteUrl || pronoteUrl }, "Demo Pronote");
      } else {
        await loginAction(pronoteUrl, demoUsername, demoPassword);
      }
      navigate("/apercu");
    } catch (failure) {
      setError(messageOf(failure) || "Erreur de connexion au demo");
    } finally {
      setDemoBusy(false);
    }
  };

  // ---- rendering ---------------------------------------------------------------------------

  const progressOrButton = (label: string, onClick?: () => void) =>
    busy ? (
      <ProgressDisplay progress={progress.progress} status={progress.status} />
    ) : (
      <button type={onClick ? "button" : "submit"} className={primaryButton} onClick={onClick}>
        {label}
      </button>
    );

  const showAccountsLink = addMode || (native && hasProfiles);

  let content: ReactNode;
  if (showHelp) {
    content = <HelpPanel onClose={() => setShowHelp(false)} />;
  } else if (step === "profiles") {
    const locked = selectedAutomated && lockRemaining > 0;
    content = (
      <div>
        <Header />
        {selectedAutomated && !locked ? codeEntry : null}
        {selectedAutomated && locked ? (
          <div className="mb-3 text-center">
            <p className="text-sm font-medium text-amber-800">
              Trop de tentatives. Réessayez dans {formatRemaining(lockRemaining)}.
            </p>
            <button
              type="button"
              className={`${secondaryButton} mt-3`}
              onClick={() => selected && void startEnt(normalizePronoteUrl(selected.pronoteUrl), { automate: false, manualOnly: true })}
            >
              Connexion manuelle
            </button>
          </div>
        ) : null}
        <ErrorLine text={codeError} />
        <div className="my-4 flex items-center gap-3 text-xs font-semibold uppercase tracking-wider text-slate-500">
          <span className="h-px flex-1 bg-slate-200" />
          Mes comptes
          <span className="h-px flex-1 bg-slate-200" />
        </div>
        <ul className="space-y-2">
          {profiles.map((profile) => {
            const automated = hasAutomation(profile);
            return (
              <li key={profile.id} className="relative" data-menu-for={profile.id}>
                <div className="flex items-center gap-2 rounded-xl border border-slate-200 bg-white px-3 py-2.5 transition hover:border-blue-300">
                  {renamingId === profile.id ? (
                    <input
                      autoFocus
                      aria-label="Nouveau nom"
                      className="flex-1 rounded-lg border border-slate-300 px-2 py-1"
                      value={renameValue}
                      onChange={(e) => setRenameValue(e.target.value)}
                      onKeyDown={(e) => {
                        if (e.key === "Enter") void commitRename(profile);
                        if (e.key === "Escape") setRenamingId(null);
                      }}
                    />
                  ) : (
                    <button type="button" className="flex flex-1 items-center gap-3 text-left" onClick={() => onProfileClick(profile)}>
                      {switchingId === profile.id ? (
                        <Spinner label="Connexion..." />
                      ) : (
                        <span
                          className={`h-2.5 w-2.5 rounded-full ${profile.id === selectedId ? "bg-blue-700" : "bg-transparent"}`}
                          aria-hidden="true"
                        />
                      )}
                      <span className="min-w-0">
                        <span className="block truncate font-semibold text-slate-900">{profile.name}</span>
                        <span className="block truncate text-xs text-slate-500">{profile.userName || profile.username}</span>
                      </span>
                    </button>
                  )}
                  <button
                    type="button"
                    aria-label={`Options de ${profile.name}`}
                    aria-expanded={menuId === profile.id}
                    className="rounded-lg px-2 py-1 text-slate-500 hover:bg-slate-100"
                    onClick={() => setMenuId(menuId === profile.id ? null : profile.id)}
                  >
                    ⋯
                  </button>
                </div>
                {menuId === profile.id ? (
                  <div role="menu" className="absolute right-0 top-full z-20 mt-1 w-64 rounded-xl border border-slate-200 bg-white py-1 shadow-lg">
                    <MenuItem
                      onClick={() => {
                        setMenuId(null);
                        setRenameValue(profile.name);
                        setRenamingId(profile.id);
                      }}
                    >
                      Renommer
                    </MenuItem>
                    {automated ? (
                      <>
                        <MenuItem
                          onClick={() => {
                            setMenuId(null);
                            void startEnt(normalizePronoteUrl(profile.pronoteUrl), { automate: false, manualOnly: true });
                          }}
                        >
                          Se connecter manuellement
                        </MenuItem>
                        <MenuItem onClick={() => void deleteAutomation(profile)}>Supprimer l'automatisation</MenuItem>
                      </>
                    ) : (
                      <MenuItem
                        onClick={() => {
                          setMenuId(null);
                          void startEnt(normalizePronoteUrl(profile.pronoteUrl), { automate: true, manualOnly: false });
                        }}
                      >
                        Ajouter l'automatisation
                      </MenuItem>
                    )}
                    <MenuItem danger onClick={() => void deleteProfile(profile)}>
                      Supprimer
                    </MenuItem>
                  </div>
                ) : null}
              </li>
            );
          })}
        </ul>
        <ErrorLine text={error} />
        {busy ? (
          <div className="mt-4">
            <ProgressDisplay progress={progress.progress} status={progress.status} />
          </div>
        ) : null}
        <button
          type="button"
          className={`${secondaryButton} mt-4`}
          onClick={() => {
            setAddMode(true);
            setUrl("");
            setError("");
            setStep("url");
          }}
        >
          Ajouter un compte
        </button>
      </div>
    );
  } else if (step === "url") {
    content = (
      <div>
        <Header />
        <form onSubmit={submitUrl} noValidate>
          <label className="block text-sm font-semibold text-slate-700">
            URL Pronote
            <input
              className={fieldClass}
              type="text"
              inputMode="url"
              autoComplete="url"
              placeholder="UAI ou URL complète"
              value={url}
              onChange={(e) => setUrl(e.target.value)}
              disabled={busy}
            />
          </label>
          <ErrorLine text={error} />
          <div className="mt-4">{progressOrButton("Se connecter")}</div>
        </form>
        <div className="mt-4 flex items-center justify-between">
          <button type="button" className={linkButton} onClick={() => setShowHelp(true)}>
            Besoin d'aide ?
          </button>
          {showAccountsLink ? (
            <button type="button" className={linkButton} onClick={() => setStep("profiles")}>
              Mes comptes
            </button>
          ) : null}
        </div>
      </div>
    );
  } else if (step === "credentials") {
    content = (
      <form onSubmit={submitCredentials} noValidate>
        <Title>Identifiants</Title>
        <p className="mb-4 text-center text-sm text-slate-600">Identifiants ENT ou Pronote</p>
        <label className="mb-3 block text-sm font-semibold text-slate-700">
          Identifiant
          <input className={fieldClass} autoComplete="username" value={username} onChange={(e) => setUsername(e.target.value)} disabled={busy} />
        </label>
        <label className="mb-3 block text-sm font-semibold text-slate-700">
          Mot de passe
          <input
            className={fieldClass}
            type="password"
            autoComplete="current-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            disabled={busy}
          />
        </label>
        <label className="mb-3 block text-sm font-semibold text-slate-700">
          Date de naissance (si ENT)
          <input
            className={fieldClass}
            inputMode="numeric"
            placeholder="JJMMAAAA (ex: 15031985)"
            value={birthDate}
            onChange={(e) => setBirthDate(e.target.value)}
            disabled={busy}
          />
        </label>
        <ErrorLine text={error} />
        <div className="mt-4">{progressOrButton("Se connecter")}</div>
        {!busy ? (
          <button type="button" className={`${secondaryButton} mt-3`} onClick={reset}>
            Retour
          </button>
        ) : null}
      </form>
    );
  } else if (step === "automation-choice") {
    content = (
      <div>
        {showCodeEntry ? (
          <>
            <Title>Code secret</Title>
            <p className="mb-4 text-center text-sm text-slate-600">Choisissez un code à 4 chiffres pour protéger vos identifiants.</p>
            {codeEntry}
          </>
        ) : (
          <>
            <Title badge="Beta">Connexion automatique</Title>
            <p className="mt-3 text-center text-sm font-semibold text-slate-800">Souhaitez-vous automatiser vos futures connexions ENT ?</p>
            <p className="mt-2 text-center text-sm text-slate-600">
              Vos actions dans la fenêtre de connexion seront enregistrées et reproduites automatiquement. Cette fonctionnalité est
              expérimentale. En cas de problème, utilisez la connexion manuelle.
            </p>
            <div className="mt-5 space-y-3">
              <button
                type="button"
                className={primaryButton}
                disabled={busy}
                onClick={() => {
                  setCodeDigits("");
                  setShowCodeEntry(true);
                }}
              >
                Activer l'automatisation
              </button>
              <button
                type="button"
                className={secondaryButton}
                disabled={busy}
                onClick={() => void startEnt(url, { automate: false, manualOnly: true })}
              >
                Connexion manuelle
              </button>
            </div>
          </>
        )}
        <ErrorLine text={error || codeError} />
        <button
          type="button"
          className={`${secondaryButton} mt-3`}
          onClick={() => {
            if (showCodeEntry) {
              setShowCodeEntry(false);
              setCodeDigits("");
            } else reset();
          }}
        >
          Retour
        </button>
      </div>
    );
  } else if (step === "cas-loading") {
    content = (
      <div>
        <Title>Connexion en cours</Title>
        <div className="mt-5">
          <ProgressDisplay progress={progress.progress} status={progress.status} />
        </div>
        <ErrorLine text={error} />
        <button type="button" className={`${secondaryButton} mt-5`} onClick={reset}>
          Annuler
        </button>
      </div>
    );
  } else if (step === "set-secret-code") {
    content = (
      <div>
        <Title>Code secret</Title>
        <p className="mb-4 text-center text-sm text-slate-600">
          Choisissez un code à 4 chiffres pour protéger votre connexion automatique.
        </p>
        {codeEntry}
        <ErrorLine text={codeError || error} />
        <button type="button" className={`${secondaryButton} mt-4`} onClick={reset}>
          Passer
        </button>
      </div>
    );
  } else {
    content = (
      <div>
        <Title>Validation Pronote</Title>
        <p className="mb-4 text-center text-sm text-slate-600">
          Pronote demande votre <strong>PIN de sécurité mobile</strong> pour autoriser cet appareil.
        </p>
        <DotsField count={pin.length} placeholder="PIN Pronote" label="PIN Pronote" />
        <DigitPad
          digits={pin}
          maxLength={PIN_LENGTH}
          onDigit={(d) => setPin((value) => (value + d).slice(0, PIN_LENGTH))}
          onBackspace={() => setPin((value) => value.slice(0, -1))}
        />
        <ErrorLine text={error} />
        <div className="mt-4">{progressOrButton("Valider", () => void submitPin())}</div>
        {!busy ? (
          <button type="button" className={`${secondaryButton} mt-3`} onClick={reset}>
            Annuler
          </button>
        ) : null}
      </div>
    );
  }

  return (
    <PageFrame demoBusy={demoBusy} onDemo={() => void signInDemo()}>
      {content}
    </PageFrame>
  );
}

function MenuItem({ children, onClick, danger }: { children: ReactNode; onClick: () => void; danger?: boolean }) {
  return (
    <button
      type="button"
      role="menuitem"
      className={`block w-full px-4 py-2 text-left text-sm hover:bg-slate-50 ${danger ? "text-red-700" : "text-slate-800"}`}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

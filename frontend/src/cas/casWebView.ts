/**
 * Front-end side of the ENT sign-in window: asks the host to open the hidden "cas-login" window
 * with the injected script, follows its messages, and returns the Pronote page (or a CAS
 * identifiant) to the login screen.
 */
import { invoke, listen } from "../core/bridge";
import { deploymentConfig } from "../core/config";
import { detectPlatform } from "../core/platform";
import { buildCasInitScript } from "./injectedScript";
import type { CapturedStep, CasAuthResult, CasProgress, CasSignInOutcome } from "./types";

export const CANCELLED_TEXT = "Authentification annulée";
const NOT_NATIVE_TEXT = "WebView uniquement disponible sur les plateformes natives";
/** The mobile shell's in-app browser is not driven by this build: say so instead of a desktop error. */
export const MOBILE_UNAVAILABLE_TEXT =
  "La connexion par l'ENT n'est pas encore disponible dans l'application mobile. " +
  "Connectez-vous avec votre identifiant Pronote, ou depuis l'application de bureau.";

/** Progress shown for the n-th page loaded in the window (1-based); later pages use the last. */
const PAGE_PROGRESS: [number, string][] = [
  [15, "Chargement de l'ENT..."],
  [25, "Navigation..."],
  [40, "Authentification..."],
  [55, "Redirection..."],
  [65, "Redirection..."],
  [70, "Redirection..."],
];

/** Progress report for one line of the injected script, or null when the line reports none. */
export function progressForLog(text: string, pagesSoFar: number): { pages: number; report: [number, string] | null } {
  if (text.startsWith("Page loaded:")) {
    const pages = pagesSoFar + 1;
    return { pages, report: PAGE_PROGRESS[Math.min(pages, PAGE_PROGRESS.length) - 1] };
  }
  if (text.startsWith("Replaying form:") || text.startsWith("Auto-submitting")) {
    return { pages: pagesSoFar, report: [45, "Authentification..."] };
  }
  if (text.includes("CAS session captured")) return { pages: pagesSoFar, report: [80, "Session obtenue"] };
  if (text.includes("Showing CAS WebView")) {
    return { pages: pagesSoFar, report: [35, "En attente de l'authentification..."] };
  }
  return { pages: pagesSoFar, report: null };
}

/**
 * Adds a captured step. A step with the same signature on the same host replaces the earlier
 * one (a corrected retry of the same form), so that a replay never picks the stale values.
 */
export function addCapturedStep(list: CapturedStep[], step: CapturedStep): void {
  const hostOf = (address: string) => {
    try {
      return new URL(address).host;
    } catch {
      return "";
    }
  };
  const at = list.findIndex((s) => s.signature === step.signature && hostOf(s.url) === hostOf(step.url));
  if (at >= 0) list[at] = step;
  else list.push(step);
}

function isCapturedStep(value: unknown): value is CapturedStep {
  if (value === null || typeof value !== "object") return false;
  const step = value as Record<string, unknown>;
  return (step.type === "form" || step.type === "click") && typeof step.signature === "string" && typeof step.url === "string";
}

/**
 * Whether the Pronote server announces an ENT (CAS) portal in its mobile description. The core
 * reads it (one implementation of the address cleaning and of the configured identifier).
 */
export async function fetchInfoMobileApp(pronoteUrl: string): Promise<{ casActif: boolean; casURL?: string }> {
  const description = await invoke<{ casActif: boolean; casURL: string | null }>("server_description", { pronoteUrl });
  return description.casURL ? { casActif: description.casActif, casURL: description.casURL } : { casActif: false };
}

/**
 * Closes the ENT sign-in window (the login screen's "Annuler"): a sign-in still running there
 * ends with "Authentification annulée" instead of going on hidden.
 */
export async function cancelCASWebView(): Promise<void> {
  if (detectPlatform() !== "desktop") return;
  try {
    await invoke("close_cas_webview", {});
  } catch (error) {
    console.warn("[CAS WebView] close_cas_webview FAILED:", error);
  }
}

/**
 * Runs the ENT sign-in in the host's secondary window. Resolves with the Pronote page (or a CAS
 * identifiant) and the steps recorded on the way; fails with the reason the window ended.
 */
export async function openCASWebView(
  pronoteUrl: string,
  deviceUUID?: string,
  incognito?: boolean,
  replaySteps?: CapturedStep[],
  onProgress?: CasProgress,
): Promise<CasSignInOutcome> {
  const platform = detectPlatform();
  if (platform === "mobile") throw new Error(MOBILE_UNAVAILABLE_TEXT);
  if (platform !== "desktop") throw new Error(NOT_NATIVE_TEXT);

  const device = deviceUUID || crypto.randomUUID();
  const captured: CapturedStep[] = [];
  let pages = 0;
  const unlisteners: (() => void)[] = [];
  const unsubscribe = () => {
    while (unlisteners.length) unlisteners.pop()!();
  };

  let settle!: { resolve: (outcome: CasSignInOutcome) => void; reject: (error: Error) => void };
  const outcome = new Promise<CasSignInOutcome>((resolve, reject) => {
    settle = { resolve, reject };
  });
  let settled = false;

  try {
    unlisteners.push(
      await listen<unknown>("cas-webview-log", (payload) => {
        const text = typeof payload === "string" ? payload : String(payload);
        console.log("[CAS WebView]", text);
        const next = progressForLog(text, pages);
        pages = next.pages;
        if (onProgress && next.report) onProgress(next.report[0], next.report[1]);
      }),
    );
    unlisteners.push(
      await listen<unknown>("cas-form-captured", (payload) => {
        if (!isCapturedStep(payload)) return;
        console.log("[CAS WebView] Form step captured:", payload.signature);
        addCapturedStep(captured, payload);
      }),
    );
    unlisteners.push(
      await listen<unknown>("cas-replay-failed", (payload) => {
        console.warn("[CAS WebView] Replay failed:", payload);
      }),
    );
    unlisteners.push(
      await listen<CasAuthResult | null>("cas-auth-result", (payload) => {
        if (settled) return;
        settled = true;
        const result = payload ?? { html: null, ticket: null, error: null };
        console.log("[CAS WebView] cas-auth-result event received:", {
          hasHtml: Boolean(result.html),
          hasTicket: Boolean(result.ticket),
          error: result.error,
          capturedSteps: captured.length,
        });
        unsubscribe();
        const steps = captured.length ? { capturedFormSteps: [...captured] } : {};
        if (result.html) {
          console.log("[CAS WebView] Got session HTML, length:", result.html.length);
          settle.resolve({ type: "html", html: result.html, deviceUUID: device, ...steps });
        } else if (result.ticket) {
          console.log("[CAS WebView] Got CAS ticket, using native fetch path");
          settle.resolve({ type: "ticket", identifiant: result.ticket, deviceUUID: device, ...steps });
        } else {
          settle.reject(new Error(result.error || CANCELLED_TEXT));
        }
      }),
    );
  } catch (error) {
    unsubscribe();
    throw error;
  }

  const initScript = buildCasInitScript({
    replaySteps: replaySteps && replaySteps.length ? replaySteps : null,
    pronoteUrl,
    hostingDomain: deploymentConfig.pronoteHostingDomain,
  });
  console.log("[CAS WebView] Invoking open_cas_webview...", {
    pronoteUrl,
    incognito: incognito ?? false,
    hasReplaySteps: Boolean(replaySteps && replaySteps.length),
  });
  try {
    await invoke("open_cas_webview", { pronoteUrl, incognito: incognito ?? false, initScript });
  } catch (error) {
    console.log("[CAS WebView] open_cas_webview invoke FAILED:", error);
    unsubscribe();
    if (!settled) {
      settled = true;
      throw error instanceof Error ? error : new Error(String(error));
    }
  }
  return outcome;
}

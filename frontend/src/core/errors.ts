/** Turns raw error texts into the fixed French messages the user reads. */
import { ApiError } from "./api";

const GENERIC = "Une erreur s'est produite. Veuillez reessayer.";

const RULES: [string[], string][] = [
  [["session expir", "token invalide", "token manquant", "401"], "Votre session a expire. Veuillez vous reconnecter."],
  [
    ["micro", "permission", "getusermedia"],
    "Impossible d'acceder au microphone. Verifiez les permissions de votre navigateur.",
  ],
  [["transcription", "stt", "502"], "La transcription de votre message a echoue. Veuillez reessayer."],
  [
    ["mistral", "fetch", "network", "connexion"],
    "Probleme de connexion au serveur. Verifiez votre connexion internet et reessayez.",
  ],
  [["cannot read propert", "undefined", "null"], "Une erreur technique s'est produite. Veuillez reessayer."],
];

/** A sentence-like text: starts with a (possibly accented) Latin letter. */
const STARTS_WITH_LETTER = /^[A-Za-z\u00C0-\u00D6\u00D8-\u00F6\u00F8-\u024F]/;

export function friendlyErrorMessage(text: string): string {
  if (!text) return GENERIC;
  const lower = text.toLowerCase();
  for (const [needles, message] of RULES) {
    if (needles.some((needle) => lower.includes(needle))) return message;
  }
  if (STARTS_WITH_LETTER.test(text) && !text.includes("Error") && !text.includes("error")) return text;
  return GENERIC;
}

const NETWORK_FAILURES = ["Failed to fetch", "NetworkError", "Load failed"];

export interface DisplayedError {
  message: string;
  details?: string;
}

export function mapErrorForDisplay(error: unknown): DisplayedError {
  if (error instanceof ApiError) {
    const shown: DisplayedError = { message: friendlyErrorMessage(error.message) };
    if (error.details) shown.details = error.details;
    return shown;
  }
  const text =
    error instanceof Error
      ? error.message
      : error !== null && typeof error === "object" && typeof (error as { message?: unknown }).message === "string"
        ? (error as { message: string }).message
        : String(error ?? "");
  if (NETWORK_FAILURES.some((needle) => text.includes(needle))) {
    return { message: "Impossible de joindre le serveur. Vérifiez votre connexion internet." };
  }
  return { message: friendlyErrorMessage(text) };
}

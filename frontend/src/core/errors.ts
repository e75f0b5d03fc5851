/**
 * Turns failures into the fixed French messages the teacher reads. Every failure that crosses
 * the bridge carries a kind (`name`: "SessionExpiredError", "HttpError"...) and a technical
 * message (English for the Pronote client's kinds). The kind decides the French text; the
 * technical text stays available under "Détails". Texts without a known kind go through
 * `friendlyErrorMessage`, which lets sentences through and hides technical ones.
 */
import { ApiError } from "./api";

const GENERIC = "Une erreur s'est produite. Veuillez reessayer.";
const NETWORK = "Impossible de joindre le serveur. Vérifiez votre connexion internet.";
const TECHNICAL = "Une erreur technique s'est produite. Veuillez reessayer.";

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
  [["cannot read propert", "undefined", "null"], TECHNICAL],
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

/** French text of each error kind; a function when the text depends on the technical one. */
const BY_NAME: Record<string, string | ((message: string, error: unknown) => string)> = {
  // Pronote client
  BadCredentialsError: "Identifiant ou mot de passe incorrect. Vérifiez-les et réessayez.",
  AuthenticateError: (message) => friendlyErrorMessage(message),
  AccessDeniedError: "Vous n'avez pas accès à cet espace ou vos autorisations sont insuffisantes.",
  AccountDisabledError: "Votre compte Pronote a été désactivé.",
  SecurityError: "Pronote vous demande de personnaliser vos moyens de sécurité.",
  NativeSecurityError: "Pronote vous demande de personnaliser vos moyens de sécurité.",
  SecuritySourceTooLongError: (message) => {
    const limit = /(\d+)/.exec(message)?.[1];
    return "Le nom de l'appareil est trop long" + (limit ? " (" + limit + " caractères au plus)." : ".");
  },
  SuspendedIPError: "Votre adresse IP a été suspendue par Pronote. Réessayez plus tard.",
  SessionExpiredError: "Votre session Pronote a expiré. Reconnectez le compte pour continuer.",
  SessionUnusableError: "La session Pronote ne répond plus. Reconnectez le compte pour continuer.",
  SessionStateError: "La session Pronote n'est pas prête. Reconnectez le compte pour continuer.",
  PageUnavailableError: "La page demandée n'existe pas sur le serveur Pronote.",
  BusyPageError: "Le site Pronote est momentanément indisponible. Réessayez plus tard.",
  RateLimitedError: "Pronote a reçu trop de demandes. Patientez quelques minutes avant de réessayer.",
  ServerSideError: "Le serveur Pronote a signalé une erreur. Réessayez plus tard.",
  DiscussionActionError: "Vous ne pouvez pas envoyer de message dans cette discussion.",
  DiscussionMessagesMissingError: "Ouvrez la discussion avant d'y répondre.",
  UnreachableError: "Pronote a envoyé une donnée que Kavel ne sait pas lire.",
  ProtocolError: "La réponse de Pronote est illisible. Réessayez plus tard.",
  CryptoError: "Les échanges chiffrés avec Pronote ont échoué.",
  EncodingError: "Les échanges chiffrés avec Pronote ont échoué.",
  NoActiveSessionError: "Aucun compte Pronote n'est connecté. Reconnectez un compte pour continuer.",
  // Transport: a request that never left ("requestSent": false) could not reach the server;
  // one cut off after leaving may have been carried out.
  HttpError: (_message, error) =>
    sentRequest(error)
      ? "La connexion au serveur a été interrompue. Vérifiez votre connexion internet, puis réessayez."
      : NETWORK,
  NetworkError: NETWORK,
  TimeoutError: "Le serveur ne répond pas (délai dépassé). Réessayez dans quelques instants.",
  AbortError: "La demande a été interrompue. Réessayez.",
  ResponseTooLargeError: "La réponse du serveur est trop volumineuse : Kavel l'a interrompue.",
  // Host
  PermissionError: "Cette action n'est pas autorisée par l'application.",
  CommandError: "Une erreur interne de l'application s'est produite.",
  ConfigError: "La configuration de l'application est incorrecte.",
  AssetError: "Les fichiers de l'application sont endommagés. Réinstallez Kavel.",
  StoreError: "Impossible de lire ou d'enregistrer les données de Kavel sur cet ordinateur.",
  CredentialStoreError: "Le trousseau de l'ordinateur est inaccessible : le jeton de connexion n'a pas pu être lu ou enregistré.",
  CasWebViewError: "La fenêtre de connexion ENT n'a pas pu s'ouvrir.",
  BridgeUnavailable: "Cette fonction n'est disponible que dans l'application de bureau.",
  UnavailableError: "Cette fonction n'est pas disponible dans l'application de bureau.",
  // Dictation (voice/errors.ts): their messages are the sentences the teacher hears.
  MicrophoneUnavailableError: (message) => message,
  RecordingNotActiveError: (message) => message,
  RecordingCancelledError: (message) => message,
  TranscriptionCancelledError: (message) => message,
  // Kinds whose messages are already French sentences (ServiceError: Classe "4B" introuvable).
  ServiceError: (message) => friendlyErrorMessage(message),
  FileError: (message) => friendlyErrorMessage(message),
  TypeError: (message) =>
    /invalid url/i.test(message) ? "L'adresse du serveur Pronote est invalide." : isNetworkText(message) ? NETWORK : TECHNICAL,
};

const NETWORK_FAILURES = ["Failed to fetch", "NetworkError", "Load failed"];

function isNetworkText(text: string): boolean {
  return NETWORK_FAILURES.some((needle) => text.includes(needle));
}

export interface DisplayedError {
  message: string;
  details?: string;
}

/** False only when the core says the request never left ("requestSent": false). */
function sentRequest(error: unknown): boolean {
  return !(error !== null && typeof error === "object" && (error as { requestSent?: unknown }).requestSent === false);
}

function nameOf(error: unknown): string {
  if (error instanceof Error) return error.name;
  if (error !== null && typeof error === "object") {
    const name = (error as { name?: unknown }).name;
    if (typeof name === "string") return name;
  }
  return "";
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error !== null && typeof error === "object") {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string") return message;
  }
  return typeof error === "string" ? error : String(error ?? "");
}

/** {message, details?}: the French text, and the technical one when it says more. */
export function mapErrorForDisplay(error: unknown): DisplayedError {
  if (error instanceof ApiError) {
    const shown: DisplayedError = { message: friendlyErrorMessage(error.message) };
    if (error.details) shown.details = error.details;
    return shown;
  }
  const name = nameOf(error);
  const text = messageOf(error);
  const rule = Object.prototype.hasOwnProperty.call(BY_NAME, name) ? BY_NAME[name] : undefined;
  let message: string;
  if (rule !== undefined) message = typeof rule === "function" ? rule(text, error) : rule;
  else if (isNetworkText(text)) message = NETWORK;
  else message = friendlyErrorMessage(text);
  const technical = name && name !== "Error" ? name + ": " + text : text;
  return message !== text && technical ? { message, details: technical } : { message };
}

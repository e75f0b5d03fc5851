import { describe, expect, it } from "vitest";
import { ApiError } from "./api";
import { BridgeError } from "./bridge";
import { friendlyErrorMessage, mapErrorForDisplay } from "./errors";
import { initials } from "./initials";
import { MicrophoneUnavailableError, TranscriptionCancelledError } from "../voice/errors";

const GENERIC = "Une erreur s'est produite. Veuillez reessayer.";
const SESSION = "Votre session a expire. Veuillez vous reconnecter.";
const MICRO = "Impossible d'acceder au microphone. Verifiez les permissions de votre navigateur.";
const STT = "La transcription de votre message a echoue. Veuillez reessayer.";
const NETWORK = "Probleme de connexion au serveur. Verifiez votre connexion internet et reessayez.";
const TECHNICAL = "Une erreur technique s'est produite. Veuillez reessayer.";

describe("friendlyErrorMessage", () => {
  it.each([
    ["", GENERIC],
    ["Session expirée", SESSION],
    ["Token invalide", SESSION],
    ["token manquant", SESSION],
    ["Erreur 401", SESSION],
    ["Permission denied", MICRO],
    ["NotAllowedError: getUserMedia", MICRO],
    ["Echec de transcription", STT],
    ["Erreur 502", STT],
    ["Mistral unavailable", NETWORK],
    ["TypeError: fetch failed", NETWORK],
    ["Perte de connexion", NETWORK],
    ["Cannot read properties of undefined (reading 'x')", TECHNICAL],
    ["value is null", TECHNICAL],
    // Earlier rules win: "401" before "fetch".
    ["fetch 401", SESSION],
    // Sentences pass unchanged, accented first letters included.
    ["Erreur 500", "Erreur 500"],
    ["Classe \"6A\" introuvable", "Classe \"6A\" introuvable"],
    ["Échec de validation", "Échec de validation"],
    ["Pas de session Pronote active", "Pas de session Pronote active"],
    // Technical texts do not.
    ["SessionExpiredError without a known rule", GENERIC],
    ["Internal error", GENERIC],
    ["[object Object]", GENERIC],
    ["42 is wrong", GENERIC],
  ])("%j", (text, expected) => {
    expect(friendlyErrorMessage(text)).toBe(expected);
  });
});

describe("mapErrorForDisplay", () => {
  const CONNECTION = "Impossible de joindre le serveur. Vérifiez votre connexion internet.";
  it.each([
    [new ApiError(500, "Erreur 500", "trace"), { message: "Erreur 500", details: "trace" }],
    [new ApiError(401, "Session expirée"), { message: SESSION }],
    [new TypeError("Failed to fetch"), { message: CONNECTION, details: "TypeError: Failed to fetch" }],
    [new Error("NetworkError when attempting to fetch resource."), { message: CONNECTION, details: "NetworkError when attempting to fetch resource." }],
    ["Load failed", { message: CONNECTION, details: "Load failed" }],
    [new Error("RangeError in parser"), { message: GENERIC, details: "RangeError in parser" }],
    [{ message: "Pas de session Pronote active" }, { message: "Pas de session Pronote active" }],
    // Dictation's own kinds keep their French sentences ("Transcription annulée" would
    // otherwise read as a failed transcription).
    [new TranscriptionCancelledError(), { message: "Transcription annulée" }],
    [new MicrophoneUnavailableError(new Error("Permission denied")), { message: "Impossible d'accéder au micro. Vérifiez les permissions." }],
    [undefined, { message: GENERIC }],
  ])("%s", (error, expected) => {
    expect(mapErrorForDisplay(error)).toEqual(expected);
  });

  // What the core and the host reject with, as the bridge hands it over: {name, message}.
  const kind = (name: string, message: string) => new BridgeError(name, message);
  it.each([
    [kind("BadCredentialsError", "Unable to resolve the challenge, make sure the credentials or token are corrects"), "Identifiant ou mot de passe incorrect. Vérifiez-les et réessayez."],
    [kind("SessionExpiredError", "The session has expired"), "Votre session Pronote a expiré. Reconnectez le compte pour continuer."],
    [kind("SessionUnusableError", "The Pronote session no longer answers; reconnect the profile to continue"), "La session Pronote ne répond plus. Reconnectez le compte pour continuer."],
    [kind("AccessDeniedError", "You do not have access to this area or your authorizations are insufficient"), "Vous n'avez pas accès à cet espace ou vos autorisations sont insuffisantes."],
    [kind("AccountDisabledError", "Your account has been deactivated"), "Votre compte Pronote a été désactivé."],
    [kind("SuspendedIPError", "Your IP address has been suspended"), "Votre adresse IP a été suspendue par Pronote. Réessayez plus tard."],
    [kind("PageUnavailableError", "The requested page does not exist"), "La page demandée n'existe pas sur le serveur Pronote."],
    [kind("BusyPageError", "The site is temporarily unavailable"), "Le site Pronote est momentanément indisponible. Réessayez plus tard."],
    [kind("RateLimitedError", "You've been rate-limited"), "Pronote a reçu trop de demandes. Patientez quelques minutes avant de réessayer."],
    [kind("ServerSideError", "An error occurred, server-side"), "Le serveur Pronote a signalé une erreur. Réessayez plus tard."],
    [kind("SecuritySourceTooLongError", "The source name is too long, limited to 30 characters"), "Le nom de l'appareil est trop long (30 caractères au plus)."],
    [kind("DiscussionActionError", "You can't send a message or a draft in this discussion"), "Vous ne pouvez pas envoyer de message dans cette discussion."],
    [kind("UnreachableError", "Unreachable code reached in 'decodePronoteDate' function"), "Pronote a envoyé une donnée que Kavel ne sait pas lire."],
    [new BridgeError("HttpError", "Could not resolve host: pronote.example", { requestSent: false }), CONNECTION],
    [kind("HttpError", "Recv failure: Connection reset by peer"), "La connexion au serveur a été interrompue. Vérifiez votre connexion internet, puis réessayez."],
    [kind("ResponseTooLargeError", "the reply from https://pronote.example/ passed 64 MiB"), "La réponse du serveur est trop volumineuse : Kavel l'a interrompue."],
    [kind("ProtocolError", "The reply is not a Pronote envelope"), "La réponse de Pronote est illisible. Réessayez plus tard."],
    [kind("NoActiveSessionError", "Pas de session Pronote active"), "Aucun compte Pronote n'est connecté. Reconnectez un compte pour continuer."],
    [kind("TimeoutError", "Operation timed out after 30000 milliseconds"), "Le serveur ne répond pas (délai dépassé). Réessayez dans quelques instants."],
    [kind("PermissionError", "command raw_fetch is not allowed from window cas-login"), "Cette action n'est pas autorisée par l'application."],
    [kind("CommandError", "argument 'classKey' is required"), "Une erreur interne de l'application s'est produite."],
    [kind("ConfigError", "deployment value 'demoUrl' is missing"), "La configuration de l'application est incorrecte."],
    [kind("TypeError", "Invalid URL"), "L'adresse du serveur Pronote est invalide."],
    // Kinds whose messages are already French sentences keep them.
    [kind("ServiceError", 'Classe "4B" introuvable'), 'Classe "4B" introuvable'],
    [kind("AuthenticateError", "Compte bloqué : contactez l'établissement"), "Compte bloqué : contactez l'établissement"],
    // Plain objects (not Errors) are read by name too.
    [{ name: "SessionExpiredError", message: "The session has expired" }, "Votre session Pronote a expiré. Reconnectez le compte pour continuer."],
  ])("%s", (error, message) => {
    const shown = mapErrorForDisplay(error);
    expect(shown.message).toBe(message);
    const technical = (error as { message: string }).message;
    // The technical text stays reachable under "Détails" whenever the French text replaced it.
    if (message !== technical) expect(shown.details).toContain(technical);
    else expect(shown.details).toBeUndefined();
  });
});

describe("initials", () => {
  it.each([
    ["Mme Marie Dupont", "MD"],
    ["Dr.", "??"],
    ["", "??"],
    [undefined, "??"],
    ["  jean   pierre  martin ", "JP"],
    ["M. élodie", "É"],
    ["MLLE. Anne-Sophie Durand", "AD"],
    ["Pr Dr Alan", "A"],
  ])("%j gives %j", (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});

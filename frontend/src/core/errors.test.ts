import { describe, expect, it } from "vitest";
import { ApiError } from "./api";
import { friendlyErrorMessage, mapErrorForDisplay } from "./errors";
import { initials } from "./initials";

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
  it.each([
    [new ApiError(500, "Erreur 500", "trace"), { message: "Erreur 500", details: "trace" }],
    [new ApiError(401, "Session expirée"), { message: SESSION }],
    [new TypeError("Failed to fetch"), { message: "Impossible de joindre le serveur. Vérifiez votre connexion internet." }],
    [new Error("NetworkError when attempting to fetch resource."), { message: "Impossible de joindre le serveur. Vérifiez votre connexion internet." }],
    ["Load failed", { message: "Impossible de joindre le serveur. Vérifiez votre connexion internet." }],
    [new Error("RangeError in parser"), { message: GENERIC }],
    [{ message: "Pas de session Pronote active" }, { message: "Pas de session Pronote active" }],
    [undefined, { message: GENERIC }],
  ])("%s", (error, expected) => {
    expect(mapErrorForDisplay(error)).toEqual(expected);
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

/**
 * What the spoken profile selector says and shows, exactly as a non-sighted teacher hears it.
 * Pure: the selector (BlindProfileSelector.tsx) only picks the sentence.
 */
import { MAX_ATTEMPTS, type LockoutRecord } from "../lockout";

export const NO_PROFILE_TITLE = "Aucun profil configuré";
export const BACK_TO_STANDARD_HINT = "Cliquez n'importe où pour revenir au mode standard";
export const NO_PROFILE_SENTENCE =
  "L'ajout d'un profil doit être réalisé avec une assistance. L'application pourra ensuite être utilisée de façon totalement autonome. Cliquez n'importe où pour revenir au mode standard.";
export const NO_CODE_SENTENCE =
  "Ce profil n'a pas de code secret configuré. Veuillez le configurer depuis le mode standard.";
export const SEVERAL_PROFILES_SENTENCE =
  "Glissez à gauche ou à droite pour sélectionner le profil désiré, puis cliquez sur la partie supérieure de l'écran pour vous connecter.";
export { MICROPHONE_UNAVAILABLE as MICROPHONE_SENTENCE } from "../../voice";
export const TRANSCRIPTION_FAILED_SENTENCE = "Erreur lors de la transcription.";
export const CODE_CORRECT_SENTENCE = "Code correct. Connexion en cours...";
export const CONNECTING_TEXT = "Connexion en cours...";
export const RECONNECTION_FAILED_SENTENCE =
  "La reconnexion a échoué. Veuillez vous reconnecter via le mode standard.";
export const NOW_LOCKED_SENTENCE = "Code incorrect. Trop de tentatives. Compte verrouillé pendant 10 minutes.";
export const HELP_SENTENCE =
  "Dans la partie basse de l'écran, cliquez à gauche pour passer en mode standard, par exemple si vous voulez ajouter un nouveau profil. Cliquez à droite pour supprimer le profil actif.";
export const REMOVED_SENTENCE = "Profil supprimé.";
/** The keyboard's way to give the code, when dictation cannot be used on this device. */
export const TYPE_CODE_SENTENCE = "Tapez le code secret à 4 chiffres, puis appuyez sur Entrée.";

export const HOLD_LABEL = "Maintenir pour dire le code";
export const LISTENING_LABEL = "Parlez maintenant...";
export const TYPE_LABEL = "Taper le code secret";

const plural = (count: number) => (count > 1 ? "s" : "");

/** Said 400 ms after the selector appears. */
export function introSentence(profiles: { name: string; automationBlob?: string }[]): string {
  if (profiles.length === 0) return NO_PROFILE_SENTENCE;
  if (profiles.length > 1) return SEVERAL_PROFILES_SENTENCE;
  const [only] = profiles;
  if (!only.automationBlob) return NO_CODE_SENTENCE;
  return (
    "Cliquez sur la partie supérieure de l'écran pour vous connecter au profil " +
    only.name +
    ". Cliquez au milieu de la partie inférieure pour d'autres fonctions."
  );
}

/** After a swipe: "Collège. Profil 2 sur 3." */
export const positionSentence = (name: string, index: number, count: number) =>
  `${name}. Profil ${index + 1} sur ${count}.`;

export const statusStrip = (index: number, count: number) => `Profil ${index + 1} sur ${count} — Glissez pour changer`;

/** Accessible name of the upper button. */
export const holdButtonName = (name: string) => "Maintenir pour dire le code secret du profil " + name;

/** A transcript that did not hold exactly four digits. */
export const digitCountSentence = (count: number) =>
  `${count} chiffre${plural(count)} reconnu${plural(count)}. Veuillez prononcer 4 chiffres.`;

/** The profile is locked: the minutes left, rounded up. */
export function lockedSentence(remainingMs: number): string {
  const minutes = Math.max(1, Math.ceil(remainingMs / 60_000));
  return `Trop de tentatives. Veuillez patienter ${minutes} minute${plural(minutes)}.`;
}

/** After a wrong code was counted. */
export function wrongCodeSentence(record: LockoutRecord): string {
  if (record.lockedUntil !== undefined) return NOW_LOCKED_SENTENCE;
  const left = MAX_ATTEMPTS - record.attempts;
  return `Code incorrect. ${left} essai${plural(left)} restant${plural(left)}.`;
}

export const confirmRemovalSentence = (name: string) =>
  `Pour confirmer la suppression du profil ${name}, appuyez de nouveau à droite. Appuyez ailleurs pour annuler.`;

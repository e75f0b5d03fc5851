/**
 * Trying a code said (or typed) for a profile against its saved ENT automation data, with the
 * login page's lockout: the same records, the same four tries, the same 10 minutes.
 */
import { checkLockout, clearLockout, recordFailedAttempt, type LockoutRecord } from "../lockout";
import { decryptAutomationData } from "../automation";
import {
  CODE_CORRECT_SENTENCE,
  digitCountSentence,
  lockedSentence,
  NO_CODE_SENTENCE,
  wrongCodeSentence,
} from "./sentences";

export const CODE_DIGITS = 4;

export type UnlockOutcome =
  | { kind: "no-code" }
  | { kind: "digit-count"; count: number }
  | { kind: "locked"; remainingMs: number }
  | { kind: "wrong"; record: LockoutRecord }
  | { kind: "correct" };

/**
 * `digits` are the digits read from the transcript (or typed). Not four digits costs no try; a
 * locked profile is not tried at all; a wrong code is counted; a right one clears the count.
 * The decrypted data itself is not used: a right code only opens the way to the token sign-in.
 */
export async function tryCode(
  profile: { id: string; automationBlob?: string },
  digits: string,
  now: () => number = Date.now,
): Promise<UnlockOutcome> {
  if (!profile.automationBlob) return { kind: "no-code" };
  if (digits.length !== CODE_DIGITS) return { kind: "digit-count", count: digits.length };
  const lock = checkLockout(profile.id, now());
  if (lock.locked) return { kind: "locked", remainingMs: lock.remainingMs };
  try {
    await decryptAutomationData(profile.automationBlob, digits);
  } catch {
    return { kind: "wrong", record: recordFailedAttempt(profile.id, now()) };
  }
  clearLockout(profile.id);
  return { kind: "correct" };
}

export function outcomeSentence(outcome: UnlockOutcome): string {
  switch (outcome.kind) {
    case "no-code":
      return NO_CODE_SENTENCE;
    case "digit-count":
      return digitCountSentence(outcome.count);
    case "locked":
      return lockedSentence(outcome.remainingMs);
    case "wrong":
      return wrongCodeSentence(outcome.record);
    case "correct":
      return CODE_CORRECT_SENTENCE;
  }
}

/**
 * Wrong secret codes per profile, in local storage so that they survive restarts: the fourth
 * consecutive wrong code locks the profile's automatic sign-in for 10 minutes.
 */

export const MAX_ATTEMPTS = 4;
export const LOCK_MS = 600_000;

export interface LockoutRecord {
  attempts: number;
  /** Epoch milliseconds; present only while locked. */
  lockedUntil?: number;
}

const keyOf = (profileId: string) => "kavel_lockout_" + profileId;

function read(profileId: string): LockoutRecord {
  try {
    const text = localStorage.getItem(keyOf(profileId));
    if (!text) return { attempts: 0 };
    const record = JSON.parse(text) as LockoutRecord;
    if (!record || typeof record.attempts !== "number" || !Number.isFinite(record.attempts)) return { attempts: 0 };
    return record;
  } catch {
    return { attempts: 0 };
  }
}

export function checkLockout(profileId: string, now = Date.now()): { locked: boolean; remainingMs: number } {
  const record = read(profileId);
  if (typeof record.lockedUntil === "number") {
    if (record.lockedUntil > now) return { locked: true, remainingMs: record.lockedUntil - now };
    clearLockout(profileId);
  }
  return { locked: false, remainingMs: 0 };
}

export function recordFailedAttempt(profileId: string, now = Date.now()): LockoutRecord {
  const attempts = read(profileId).attempts + 1;
  const record: LockoutRecord = attempts >= MAX_ATTEMPTS ? { attempts, lockedUntil: now + LOCK_MS } : { attempts };
  try {
    localStorage.setItem(keyOf(profileId), JSON.stringify(record));
  } catch (error) {
    console.warn("[Login] Failed to store the lockout record:", error);
  }
  return record;
}

export function clearLockout(profileId: string): void {
  try {
    localStorage.removeItem(keyOf(profileId));
  } catch {
    /* nothing stored */
  }
}

/** "9 min 05 s" from one minute on, else "42 s" (seconds rounded up). */
export function formatRemaining(ms: number): string {
  const seconds = Math.ceil(Math.max(0, ms) / 1000);
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return minutes >= 1 ? `${minutes} min ${String(rest).padStart(2, "0")} s` : `${rest} s`;
}

/** Error line after a wrong code. */
export function wrongCodeMessage(record: LockoutRecord): string {
  if (record.lockedUntil !== undefined) return "Trop de tentatives. Réessayez dans 10 min.";
  const left = MAX_ATTEMPTS - record.attempts;
  const plural = left > 1 ? "s" : "";
  return `Code incorrect (${left} essai${plural} restant${plural})`;
}

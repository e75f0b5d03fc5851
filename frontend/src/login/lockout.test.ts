import { beforeEach, describe, expect, it } from "vitest";
import { checkLockout, clearLockout, formatRemaining, LOCK_MS, recordFailedAttempt, wrongCodeMessage } from "./lockout";

const ID = "3f0c2a9e-0000-4000-8000-000000000001";

beforeEach(() => localStorage.clear());

describe("lockout", () => {
  it("counts down 3, 2, 1 attempts, locks for 10 minutes on the fourth, and starts again after", () => {
    const t0 = 1_700_000_000_000;
    const messages = [1, 2, 3].map(() => wrongCodeMessage(recordFailedAttempt(ID, t0)));
    expect(messages).toEqual([
      "Code incorrect (3 essais restants)",
      "Code incorrect (2 essais restants)",
      "Code incorrect (1 essai restant)",
    ]);
    expect(checkLockout(ID, t0)).toEqual({ locked: false, remainingMs: 0 });

    const fourth = recordFailedAttempt(ID, t0);
    expect(fourth).toEqual({ attempts: 4, lockedUntil: t0 + LOCK_MS });
    expect(wrongCodeMessage(fourth)).toBe("Trop de tentatives. Réessayez dans 10 min.");
    // Stored where a restart finds it.
    expect(JSON.parse(localStorage.getItem("kavel_lockout_" + ID)!)).toEqual({ attempts: 4, lockedUntil: t0 + LOCK_MS });
    expect(checkLockout(ID, t0 + 1000)).toEqual({ locked: true, remainingMs: LOCK_MS - 1000 });

    // Once the lock has passed, the record goes and the count starts again from 4.
    expect(checkLockout(ID, t0 + LOCK_MS)).toEqual({ locked: false, remainingMs: 0 });
    expect(localStorage.getItem("kavel_lockout_" + ID)).toBeNull();
    expect(wrongCodeMessage(recordFailedAttempt(ID, t0 + LOCK_MS))).toBe("Code incorrect (3 essais restants)");
  });

  it("treats an unreadable record as no attempt, and clears on success", () => {
    localStorage.setItem("kavel_lockout_" + ID, "{not json");
    expect(checkLockout(ID)).toEqual({ locked: false, remainingMs: 0 });
    expect(recordFailedAttempt(ID).attempts).toBe(1);
    clearLockout(ID);
    expect(localStorage.getItem("kavel_lockout_" + ID)).toBeNull();
  });

  it.each([
    [600_000, "10 min 00 s"],
    [599_001, "10 min 00 s"],
    [125_000, "2 min 05 s"],
    [60_000, "1 min 00 s"],
    [59_001, "1 min 00 s"],
    [59_000, "59 s"],
    [1, "1 s"],
  ])("shows %d ms as %s", (ms, text) => {
    expect(formatRemaining(ms)).toBe(text);
  });
});

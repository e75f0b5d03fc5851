/** Page tests' starting point: a teacher signed in (browser build), the clock stopped at `at`. */
import { vi } from "vitest";

export function signedInTeacherAt(at: Date): void {
  // Only Date is faked: timers keep running for the screens' own waits.
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(at);
  localStorage.clear();
  localStorage.setItem("quendel_token", "T");
  localStorage.setItem("quendel_user", JSON.stringify({ name: "M. Jean Dupont", establishment: "Collège" }));
}

import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { encryptAutomationData } from "../automation";
import { LOCK_MS } from "../lockout";
import { digitCountSentence, introSentence, lockedSentence, positionSentence, statusStrip } from "./sentences";
import { outcomeSentence, tryCode } from "./unlock";

const CODE = "1357";
let profile: { id: string; automationBlob?: string };

beforeAll(async () => {
  profile = { id: "p-1", automationBlob: await encryptAutomationData({ entFormSteps: [] }, CODE) };
});
beforeEach(() => localStorage.clear());

describe("spoken code", () => {
  it("counts wrong codes with the login page's records: 3, 2, then 1 try left, then 10 minutes", async () => {
    const t0 = 1_700_000_000_000;
    const said = [];
    for (let i = 0; i < 4; i++) said.push(outcomeSentence(await tryCode(profile, "2468", () => t0)));
    expect(said).toEqual([
      "Code incorrect. 3 essais restants.",
      "Code incorrect. 2 essais restants.",
      "Code incorrect. 1 essai restant.",
      "Code incorrect. Trop de tentatives. Compte verrouillé pendant 10 minutes.",
    ]);
    expect(JSON.parse(localStorage.getItem("kavel_lockout_p-1")!)).toEqual({ attempts: 4, lockedUntil: t0 + LOCK_MS });
    // Locked: even the right code is not tried; the minutes left are rounded up.
    const locked = await tryCode(profile, CODE, () => t0 + 60_001);
    expect(outcomeSentence(locked)).toBe("Trop de tentatives. Veuillez patienter 9 minutes.");
    expect(outcomeSentence(await tryCode(profile, CODE, () => t0 + LOCK_MS - 30_000))).toBe(
      "Trop de tentatives. Veuillez patienter 1 minute.",
    );
    // After the lock, the right code opens and clears the count.
    expect(outcomeSentence(await tryCode(profile, CODE, () => t0 + LOCK_MS))).toBe("Code correct. Connexion en cours...");
    expect(localStorage.getItem("kavel_lockout_p-1")).toBeNull();
  });

  it("a code of the wrong length costs no try; a profile without code is never tried", async () => {
    const cases: [string, string][] = [
      ["135", "3 chiffres reconnus. Veuillez prononcer 4 chiffres."],
      ["1", "1 chiffre reconnu. Veuillez prononcer 4 chiffres."],
      ["", "0 chiffre reconnu. Veuillez prononcer 4 chiffres."],
      ["135791", "6 chiffres reconnus. Veuillez prononcer 4 chiffres."],
    ];
    for (const [digits, sentence] of cases) expect(outcomeSentence(await tryCode(profile, digits))).toBe(sentence);
    expect(localStorage.getItem("kavel_lockout_p-1")).toBeNull();
    expect(outcomeSentence(await tryCode({ id: "p-2" }, CODE))).toBe(
      "Ce profil n'a pas de code secret configuré. Veuillez le configurer depuis le mode standard.",
    );
  });

  it("says the right introduction for each list", () => {
    expect(introSentence([])).toMatch(/^L'ajout d'un profil doit être réalisé avec une assistance\./);
    expect(introSentence([{ name: "Collège", automationBlob: "x" }])).toBe(
      "Cliquez sur la partie supérieure de l'écran pour vous connecter au profil Collège. Cliquez au milieu de la partie inférieure pour d'autres fonctions.",
    );
    expect(introSentence([{ name: "Collège" }])).toBe(
      "Ce profil n'a pas de code secret configuré. Veuillez le configurer depuis le mode standard.",
    );
    expect(introSentence([{ name: "A" }, { name: "B" }])).toMatch(/^Glissez à gauche ou à droite/);
    expect(positionSentence("Lycée", 1, 3)).toBe("Lycée. Profil 2 sur 3.");
    expect(statusStrip(0, 2)).toBe("Profil 1 sur 2 — Glissez pour changer");
    expect(digitCountSentence(2)).toBe("2 chiffres reconnus. Veuillez prononcer 4 chiffres.");
    expect(lockedSentence(LOCK_MS)).toBe("Trop de tentatives. Veuillez patienter 10 minutes.");
  });
});

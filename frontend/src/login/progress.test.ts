import { describe, expect, it } from "vitest";
import { milestoneStep, timeLabel, timeProgress } from "./progress";

describe("time mode", () => {
  it.each([
    [0, 0, "Connexion au serveur..."],
    [3.5, 42.5, "Détection de l'ENT..."],
    [7, 85, "Authentification..."],
    [22, 91.953326147, "Finalisation..."], // 85 + 11 × (1 − e^−1)
    [600, 96, "Finalisation..."],
  ])("at %d s shows %d", (t, value, label) => {
    expect(timeProgress(t)).toBeCloseTo(value, 6);
    expect(timeLabel(t)).toBe(label);
  });

  it("never goes back and never passes 96", () => {
    let last = 0;
    for (let t = 0; t < 120; t += 0.1) {
      const value = timeProgress(t);
      expect(value).toBeGreaterThanOrEqual(last);
      expect(value).toBeLessThanOrEqual(96);
      last = value;
    }
  });
});

describe("milestone mode", () => {
  it("eases towards the target by 15 % of the gap and snaps under 0.5", () => {
    expect(milestoneStep(0, 40)).toBeCloseTo(6);
    expect(milestoneStep(39.6, 40)).toBe(40);
  });

  it("creeps by 0.15 per tick up to the target + 8, at most 96", () => {
    expect(milestoneStep(40, 40)).toBeCloseTo(40.15);
    let value = 40;
    for (let i = 0; i < 200; i++) value = milestoneStep(value, 40);
    expect(value).toBe(48);
    for (let i = 0; i < 200; i++) value = milestoneStep(value, 95);
    expect(value).toBe(96);
  });

  it("reaches 100 on completion", () => {
    let value = 90;
    for (let i = 0; i < 100; i++) value = milestoneStep(value, 100);
    expect(value).toBe(100);
  });
});

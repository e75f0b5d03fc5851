import { describe, expect, it } from "vitest";
import { recallAppelFait, rememberAppelFait } from "./appelFaitMemory";

describe("the remembered 'Appel fait'", () => {
  it("is kept per account and lesson, the latest value wins; an unreadable record counts as none", () => {
    localStorage.clear();
    expect(recallAppelFait("p1", "L1")).toBeUndefined();
    rememberAppelFait("p1", "L1", true);
    rememberAppelFait("p1", "L1", false);
    rememberAppelFait("p2", "L1", true);
    expect(recallAppelFait("p1", "L1")).toBe(false);
    expect(recallAppelFait("p2", "L1")).toBe(true);
    expect(recallAppelFait(null, "L1")).toBeUndefined();
    localStorage.setItem("kavel_appel_fait", "{not json");
    expect(recallAppelFait("p1", "L1")).toBeUndefined();
  });
});

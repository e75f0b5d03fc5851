import { describe, expect, it } from "vitest";
import { draftOf, restoreFailedSend, setDraft, unsentDrafts, type Drafts } from "./drafts";

describe("drafts per discussion", () => {
  it("keeps each discussion's reply apart, across a switch and back", () => {
    let drafts: Drafts = {};
    drafts = setDraft(drafts, "12#D1", "Je confirme");
    drafts = setDraft(drafts, "12#D4", "Bien noté");
    expect(draftOf(drafts, "12#D1")).toBe("Je confirme");
    expect(draftOf(drafts, "12#D4")).toBe("Bien noté");
    expect(draftOf(drafts, "12#D2")).toBe("");
  });

  it("lets an emptied draft go, leaving the others", () => {
    const drafts = setDraft(setDraft({ a: "x", b: "y" }, "a", ""), "zz", "");
    expect(drafts).toEqual({ b: "y" });
    expect(setDraft(drafts, "missing", "")).toBe(drafts);
  });

  it.each([
    ["gives the text back to an empty box", "", "Départ à 8h.", "Départ à 8h."],
    ["keeps what was typed since, after it", "Et le retour ?", "Départ à 8h.", "Départ à 8h.\nEt le retour ?"],
    ["replaces a blank box", "  ", "Départ à 8h.", "Départ à 8h."],
  ])("a failed send %s", (_name, current, sent, expected) => {
    const drafts = restoreFailedSend({ "12#D1": current, "12#D4": "autre" }, "12#D1", sent);
    expect(draftOf(drafts, "12#D1")).toBe(expected);
    expect(draftOf(drafts, "12#D4")).toBe("autre");
  });

  it("names the discussions holding unsent text", () => {
    expect(unsentDrafts({ a: "x", b: "  ", c: "\n" })).toEqual(["a"]);
  });
});

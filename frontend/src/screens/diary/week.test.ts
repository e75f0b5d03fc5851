import { describe, expect, it } from "vitest";
import { cardCategoryLabel } from "./categories";
import { initialMonday, placeByDay, weekLabel } from "./week";

describe("the diary's week", () => {
  it("an address date selects its week; a bad one selects this week", () => {
    expect(initialMonday("2026-03-11", new Date(2026, 0, 7))).toEqual(new Date(2026, 2, 9));
    expect(initialMonday("11/03/2026", new Date(2026, 0, 7))).toEqual(new Date(2026, 0, 5));
  });

  it("places lessons on their weekday by start time and leaves the weekend out", () => {
    const items = [
      { id: "b", startDate: "09/03/2026 10:00" },
      { id: "a", startDate: "09/03/2026 08:00" },
      { id: "c", startDate: "13/03/2026 08:00" },
      { id: "s", startDate: "14/03/2026 08:00" },
    ];
    const days = placeByDay(new Date(2026, 2, 9), items);
    expect(days.map((d) => d.items.map((i) => i.id))).toEqual([["a", "b"], [], [], [], ["c"]]);
    expect(weekLabel(new Date(2026, 2, 9))).toBe("Semaine du 9 mars au 13 mars");
  });

  it.each([
    [5, undefined, "TD"],
    [7, "Évaluation", "Evaluation de competences"],
    [0, "Aucune", ""],
    [10, "Sortie", "Sortie"],
    [11, undefined, ""],
  ])("category %s (%s) is labelled %s on cards", (kind, text, label) => expect(cardCategoryLabel(kind, text)).toBe(label));
});

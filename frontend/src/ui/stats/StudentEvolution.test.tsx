import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { render, settle, type Rendered } from "../../core/testing/render";
import { loadEvolution } from "./evolutionLoad";
import { StudentEvolutionContent } from "./StudentEvolutionContent";

const page = (value: string) => ({
  service: { name: "MATHEMATIQUES", subject: { name: "Mathématiques" } },
  students: [{ id: "E1", name: "ALBERT Zoé" }],
  assignments: [
    { name: "Fractions", date: "10/09/2026", scale: "20", grades: [{ studentId: "E1", value }, { studentId: "E2", value: "8" }] },
  ],
});

function reads() {
  return {
    fetchServices: vi.fn(async () => [{ name: "AP" }, { name: "MATHEMATIQUES" }]),
    fetchGrades: vi.fn(async (_c: string, _s?: string, period?: string) => page(period === "Trimestre 2" ? "15" : "12")),
  };
}

describe("reading a student's evolution", () => {
  it("takes the named service, else the first one", async () => {
    const r = reads();
    await loadEvolution(r, { studentName: "ALBERT Zoé", className: "4B", serviceName: "MATHEMATIQUES" }, "Trimestre 1");
    await loadEvolution(r, { studentName: "ALBERT Zoé", classId: "1#C4B" }, "Trimestre 1");
    expect(r.fetchGrades.mock.calls.map((c) => c.slice(0, 2))).toEqual([
      ["4B", "MATHEMATIQUES"],
      ["1#C4B", "AP"],
    ]);
  });

  it.each([
    [[], "ALBERT Zoé", "Aucun service trouvé pour cette classe."],
    [[{ name: "M" }], "INCONNU Léa", 'Élève "INCONNU Léa" introuvable dans les notes.'],
  ])("fails with the teacher's sentence (%#)", async (services, name, message) => {
    const r = { ...reads(), fetchServices: vi.fn(async () => services) };
    await expect(loadEvolution(r, { studentName: name, className: "4B" }, "T1")).rejects.toThrow(message);
  });
});

describe("student evolution dialog body", () => {
  let view: Rendered | undefined;
  afterEach(() => view?.unmount());

  it("reads each period once and shows one point in the middle", async () => {
    const r = reads();
    const periods = async () => [{ name: "Trimestre 1" }, { name: "Trimestre 2" }, { name: "Année complète" }];
    view = render(<StudentEvolutionContent input={{ studentName: "ALBERT Zoé", className: "4B" }} reads={r} loadPeriods={periods} />);
    await settle();
    const chips = () => [...view!.container.querySelectorAll("button[aria-pressed]")] as HTMLButtonElement[];
    expect(chips().map((b) => b.textContent)).toEqual(["Trimestre 1", "Trimestre 2"]);
    expect(view.container.textContent).toContain("Mathématiques — 1 note sur la période");
    expect(view.container.querySelector("circle[role=button]")!.getAttribute("cx")).toBe("50%");

    act(() => chips()[1].click());
    await settle();
    act(() => chips()[0].click());
    await settle();
    expect(r.fetchGrades.mock.calls.map((c) => c[2])).toEqual(["Trimestre 1", "Trimestre 2"]);
    expect(chips()[0].getAttribute("aria-pressed")).toBe("true");
  });
});

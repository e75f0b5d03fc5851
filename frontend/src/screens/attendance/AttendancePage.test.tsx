import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import type { AttendanceSheet, SheetStudent } from "../../core/records";
import { fakeDataAccess, type FakeDataAccess } from "../../core/testing/fakeDataAccess";
import { buttonNamed, click, dialogButton, waitFor } from "../../core/testing/pageActions";
import { settle } from "../../core/testing/render";
import { renderApp, type RenderedApp } from "../../shell/testing/renderApp";
import { signedInTeacherAt } from "../../core/testing/signedIn";

const fake = vi.hoisted(() => ({ data: undefined as unknown }));
vi.mock("../../core/dataAccess", async (original) => ({
  ...(await original<typeof import("../../core/dataAccess")>()),
  useDataAccess: () => fake.data,
}));

// Wednesday 7 January 2026 at 11:00: three lessons that day (the last one without a class),
// and one on Monday for the previous-day button.
const item = (id: string, start: string, end: string, subject: string, groups: string[]) => ({
  is: "lesson",
  id,
  startDate: start,
  endDate: end,
  canceled: false,
  subject: { id: subject, name: subject },
  groupNames: groups,
  classrooms: ["101"],
});
const WEEK = {
  classes: [
    item("MON", "05/01/2026 08:00", "05/01/2026 09:00", "HISTOIRE", ["5C"]),
    item("L1", "07/01/2026 08:00", "07/01/2026 09:00", "MATHEMATIQUES", ["4B"]),
    item("L2", "07/01/2026 09:00", "07/01/2026 10:00", "FRANCAIS", ["3A"]),
    item("L3", "07/01/2026 10:00", "07/01/2026 10:55", "ETUDE", []),
  ],
};
const NO_FLAGS = {
  absence: false,
  retard: false,
  infirmerie: false,
  punition: false,
  exclusion: false,
  dispense: false,
  observations: false,
  encouragements: false,
  defautsCarnet: false,
  leconNonApprise: false,
  oubliMateriel: false,
  travailNonFait: false,
};
const student = (id: string, name: string): SheetStudent => ({ id, name, kind: 4, flags: { ...NO_FLAGS }, events: [] });
const SHEET: AttendanceSheet = {
  students: [student("S1", "MARTIN Léa"), student("S2", "BERNARD Tom")],
  appelDone: false,
  presentCount: 2,
  totalCount: 2,
  saveMetadata: {
    placeSaisieDebut: 12,
    placeSaisieFin: 13,
    defaultRetardMinutes: 5,
    columns: [
      { id: "ABS", type: 13, label: "Absence", active: true },
      { id: "RET", type: 14, label: "Retard", active: true },
    ],
  },
};
const unreadable = () => Object.assign(new Error("Page unavailable"), { name: "PageUnavailableError" });

let view: RenderedApp | undefined;
let data: FakeDataAccess;

beforeEach(() => {
  signedInTeacherAt(new Date(2026, 0, 7, 11, 0));
  vi.stubGlobal("fetch", vi.fn(async () => new Response("[]")));
  data = fakeDataAccess({
    fetchTimetable: async () => WEEK as never,
    fetchAttendanceSheet: async (courseId) => {
      if (courseId === "L1" || courseId === "MON") return SHEET;
      throw unreadable();
    },
    fetchStudents: async () => [
      { id: "E2", name: "ROUX Zoé", kind: 4 },
      { id: "E1", name: "AUBERT Élise", kind: 4 },
    ],
  });
  fake.data = data;
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const text = () => document.body.textContent ?? "";
const tab = (subject: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('[role="tab"]')].find((t) => t.textContent?.includes(subject))!;
const selectedTab = () => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent ?? "";
const presence = (name: string) => document.querySelector<HTMLButtonElement>(`button[aria-label^="${name} : "]`)!;
const unsavedDialog = () => text().includes("Modifications non enregistrées");
const sheetsRead = () => data.fetchAttendanceSheet.mock.calls.map(([id]) => id);

/** The roll call of Wednesday's first lesson, with Léa marked absent (not yet sent). */
async function openWithLeaAbsent() {
  view = await renderApp("/appel?date=2026-01-07");
  await waitFor("the class list", () => presence("MARTIN Léa"));
  await click(presence("MARTIN Léa"));
  expect(presence("MARTIN Léa").getAttribute("aria-label")).toBe("MARTIN Léa : absent");
  expect(text()).toContain("1 eleve modifie");
}

describe("roll call screen", { timeout: 20000 }, () => {
  it("falls back to the plain class list when the sheet cannot be read, and to an error without a class", async () => {
    view = await renderApp("/appel?date=2026-01-07");
    await waitFor("the lessons", () => tab("FRANCAIS"));
    await click(tab("FRANCAIS"));
    await waitFor("the class list", () => text().includes("Feuille d'appel indisponible"));
    expect(data.fetchStudents).toHaveBeenCalledWith("3A");
    const rows = [...document.querySelectorAll("main li")].map((li) => li.textContent);
    expect(rows).toEqual(["AUBERT Élise--", "ROUX Zoé--"]);
    expect(text()).toContain("La liste des eleves est affichee sans donnees de presence.");
    expect(buttonNamed("Valider")).toBeUndefined();

    await click(tab("ETUDE"));
    await waitFor("the sheet error", () => text().includes("Impossible de charger la feuille d'appel"));
    expect(data.fetchStudents).toHaveBeenCalledTimes(1);
  });

  it("asks before another lesson drops the changes, and sends them when asked to save", async () => {
    await openWithLeaAbsent();
    await click(tab("FRANCAIS"));
    expect(unsavedDialog()).toBe(true);
    await click(dialogButton("Continuer la saisie")!);
    expect(selectedTab()).toContain("MATHEMATIQUES");
    expect(presence("MARTIN Léa").getAttribute("aria-label")).toBe("MARTIN Léa : absent");
    expect(sheetsRead()).toEqual(["L1"]);

    await click(tab("FRANCAIS"));
    await click(dialogButton("Enregistrer")!);
    await waitFor("the other lesson", () => selectedTab().includes("FRANCAIS"));
    expect(data.saveAttendanceSheet).toHaveBeenCalledTimes(1);
    const request = data.saveAttendanceSheet.mock.calls[0][0];
    expect(request).toMatchObject({ courseId: "L1", appelFait: true, date: "2026-01-07", placeSaisieDebut: 12, placeSaisieFin: 13 });
    expect(request.students).toEqual([
      expect.objectContaining({ N: "S1", listeAbsences: [expect.objectContaining({ G: 13, E: 1, placeDebut: 12, placeFin: 13 })] }),
    ]);
  });

  it("asks before another day drops the changes", async () => {
    await openWithLeaAbsent();
    await click(buttonNamed("Jour précédent")!);
    expect(unsavedDialog()).toBe(true);
    await click(dialogButton("Abandonner les modifications")!);
    await waitFor("Monday", () => text().includes("Lundi 5 Janvier"));
    expect(data.saveAttendanceSheet).not.toHaveBeenCalled();
    await waitFor("Monday's roll call", () => sheetsRead().includes("MON"));
    expect(text()).not.toContain("eleve modifie");
  });

  it("keeps every change with the French error when the school refuses the save", async () => {
    data.saveAttendanceSheet.mockRejectedValueOnce(Object.assign(new Error("Server-side error"), { name: "ServerSideError" }));
    await openWithLeaAbsent();
    await click(buttonNamed("Valider")!);
    expect(text()).toContain("Le serveur Pronote a signalé une erreur. Réessayez plus tard.");
    expect(text()).toContain("1 eleve modifie");
    expect(presence("MARTIN Léa").getAttribute("aria-label")).toBe("MARTIN Léa : absent");
    await click(buttonNamed("Valider")!);
    expect(data.saveAttendanceSheet).toHaveBeenCalledTimes(2);
    await waitFor("the changes sent", () => !text().includes("eleve modifie"));
  });

  it("moves to the next lesson with a swipe on a touch screen, asking first about changes", async () => {
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: query === "(pointer: coarse)", addEventListener() {}, removeEventListener() {} }));
    await openWithLeaAbsent();
    const list = document.querySelector('ul[aria-label="Liste d\'appel"]')!;
    const touch = (type: string, x: number) => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperty(event, "touches", { value: type === "touchend" ? [] : [{ clientX: x, clientY: 300 }] });
      list.dispatchEvent(event);
    };
    await act(async () => {
      touch("touchstart", 300);
      touch("touchmove", 260);
      touch("touchmove", 200);
      touch("touchend", 200);
    });
    await settle();
    expect(unsavedDialog()).toBe(true);
    await click(dialogButton("Abandonner les modifications")!);
    await waitFor("the next lesson", () => selectedTab().includes("FRANCAIS"));
  });

  it("opens the entity menu from a student's name", async () => {
    view = await renderApp("/appel?date=2026-01-07");
    const name = await waitFor("the student link", () =>
      [...document.querySelectorAll<HTMLButtonElement>("main button[aria-haspopup=menu]")].find((b) => b.textContent === "BERNARD Tom"),
    );
    await click(name);
    const menu = document.querySelector('[role="menu"]');
    expect(menu?.textContent).toContain("Voir le bulletin");
    expect(menu?.textContent).toContain("Voir les notes");
    await click(buttonNamed("Voir le bulletin")!);
    expect(view.path()).toBe("/bulletin");
  });
});

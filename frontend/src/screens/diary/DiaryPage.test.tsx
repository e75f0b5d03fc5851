import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetListCacheForTests } from "../../core/listCache";
import type { DiarySheet, WeekResource } from "../../core/records";
import { fakeDataAccess, type FakeDataAccess } from "../../core/testing/fakeDataAccess";
import { buttonNamed, click, dialogButton, press, typeInto, waitFor } from "../../core/testing/pageActions";
import { renderApp, type RenderedApp } from "../../shell/testing/renderApp";
import { signedInTeacherAt } from "../../core/testing/signedIn";

const fake = vi.hoisted(() => ({ data: undefined as unknown }));
vi.mock("../../core/dataAccess", async (original) => ({
  ...(await original<typeof import("../../core/dataAccess")>()),
  useDataAccess: () => fake.data,
}));

// The week of Monday 5 January 2026, seen on Wednesday 7 at 10:00, in the browser build.
const resource = (id: string, courseId: string, start: string, end: string, groups: string[]): WeekResource => ({
  id,
  courseId,
  weekNumber: 19,
  startDate: start,
  endDate: end,
  subject: { id: "M", name: "MATHEMATIQUES", inGroups: false },
  teachers: ["DUPONT Jean"],
  groups,
  classrooms: ["101"],
  haveAssignment: false,
  contents: [],
  hasResource: false,
});
const MONDAY = resource("R1", "C1", "05/01/2026 08:00", "05/01/2026 09:00", ["4B"]);
const TUESDAY = resource("R2", "C2", "06/01/2026 09:00", "06/01/2026 10:00", ["3A"]);

const sheet = (text: string): DiarySheet => ({
  courseStart: "05/01/2026 08:00:00",
  courseEnd: "05/01/2026 09:00:00",
  defaultHomeworkDate: "12/1/2026",
  nextCourseHomeworkDate: "",
  entries: [
    {
      id: "E1",
      courseId: "C1",
      locked: false,
      noteNextSession: "",
      privateComment: "",
      subject: { id: "M", name: "MATHEMATIQUES" },
      color: "",
      teachers: [],
      date: "05/01/2026",
      dateEnd: "05/01/2026",
      contents: [
        {
          id: "K1",
          description: `<div>${text}</div>`,
          category: { id: "0", kind: 1, iconLabel: "" },
          themes: [],
          educationalPath: -1,
          attachments: [],
        },
      ],
      homework: [],
    },
  ],
  services: [],
  classes: [],
});

let view: RenderedApp | undefined;
let data: FakeDataAccess;

beforeEach(() => {
  signedInTeacherAt(new Date(2026, 0, 7, 10, 0));
  resetListCacheForTests();
  vi.stubGlobal("fetch", vi.fn(async () => new Response("[]")));
  data = fakeDataAccess({
    fetchWeekResources: async (monday) => (monday === "2026-01-05" ? [MONDAY, TUESDAY] : []),
    fetchPeriods: async () => [{ id: "P1", name: "Trimestre 2", start: "05/01/2026", end: "31/03/2026" }] as never,
    cahierLoad: async () => sheet("Fractions"),
  });
  fake.data = data;
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const card = (id: string) => document.querySelector<HTMLElement>(`[data-resource-id="${id}"]`);
const textArea = () => document.querySelector<HTMLTextAreaElement>('textarea[aria-label="Contenu du cours"]');
const unsavedDialog = () => document.body.textContent?.includes("Modifications non enregistrées");
const weeksLoaded = () => data.fetchWeekResources.mock.calls.map(([monday]) => monday);

/** The screen on the week of 5 January, with the Monday lesson's editor open on "Fractions". */
async function openMondayEditor() {
  view = await renderApp("/cahier-de-textes?date=2026-01-07");
  await click(await waitFor("the Monday lesson", () => card("R1")));
  return waitFor("the editor", () => textArea()?.value === "Fractions" && textArea());
}

describe("class diary screen", { timeout: 20000 }, () => {
  it("saves the typed text on the existing entry, then reloads the sheet silently", async () => {
    const field = await openMondayEditor();
    data.cahierLoad.mockImplementation(async () => sheet("Fractions et décimaux"));
    await typeInto(field, "Fractions et décimaux");
    await click(buttonNamed("Enregistrer")!);

    expect(data.cahierSave).toHaveBeenCalledTimes(1);
    const request = data.cahierSave.mock.calls[0][0];
    expect(request).toMatchObject({ courseId: "C1", weekNumber: 19, uploadedFiles: [] });
    expect(request.entries[0]).toMatchObject({ id: "E1", operation: 2, published: false });
    expect(request.entries[0].contents[0]).toMatchObject({ id: "K1", operation: 2, category: { id: "0", kind: 1 } });
    expect(request.entries[0].contents[0].description).toContain("Fractions et décimaux");
    // The silent reload bypasses any cached copy and shows no placeholders.
    await waitFor("the reload", () => data.cahierLoad.mock.calls.length === 2);
    expect(data.cahierLoad.mock.calls[1]).toEqual(["C1", 19, { fresh: true }]);
    expect(document.querySelector('[aria-label="Chargement de l\'éditeur"]')).toBeNull();
    expect(textArea()!.value).toBe("Fractions et décimaux");
    expect(buttonNamed("Enregistrer")).toBeDefined();
  });

  it("shows no error when the silent reload fails, and keeps the editor", async () => {
    const field = await openMondayEditor();
    data.cahierLoad.mockImplementation(async () => {
      throw Object.assign(new Error("Server-side error"), { name: "ServerSideError" });
    });
    await typeInto(field, "Révisions");
    await click(buttonNamed("Enregistrer")!);
    await waitFor("the reload", () => data.cahierLoad.mock.calls.length === 2);
    expect(document.body.textContent).not.toContain("Le serveur Pronote a signalé une erreur");
    expect(textArea()!.value).toBe("Révisions");
  });

  it("reads back what a save created before saving again when the reload after it failed", async () => {
    const refused = Object.assign(new Error("Server-side error"), { name: "ServerSideError" });
    const blank = sheet("");
    blank.entries[0].contents = [];
    data.cahierLoad.mockImplementation(async () => blank);
    view = await renderApp("/cahier-de-textes?date=2026-01-07");
    await click(await waitFor("the Monday lesson", () => card("R1")));
    const field = await waitFor("the empty editor", () => textArea()?.value === "" && textArea());

    data.cahierLoad.mockImplementation(async () => {
      throw refused;
    });
    await typeInto(field, "Équations");
    await click(buttonNamed("Enregistrer")!);
    expect(data.cahierSave.mock.calls[0][0].entries[0].contents[0]).toMatchObject({ operation: 1 });
    await waitFor("the failed reload", () => data.cahierLoad.mock.calls.length === 2);

    // The first save created K1; the next one changes it instead of creating another content.
    data.cahierLoad.mockImplementation(async () => sheet("Équations"));
    await typeInto(textArea()!, "Équations du premier degré");
    await click(buttonNamed("Enregistrer")!);
    expect(data.cahierLoad.mock.calls[2]).toEqual(["C1", 19, { fresh: true }]);
    expect(data.cahierSave).toHaveBeenCalledTimes(2);
    const second = data.cahierSave.mock.calls[1][0].entries[0].contents[0];
    expect(second).toMatchObject({ id: "K1", operation: 2 });
    expect(second.description).toContain("Équations du premier degré");
  });

  it("keeps the edits with the error when the diary cannot be read back before a second save", async () => {
    const refused = Object.assign(new Error("Server-side error"), { name: "ServerSideError" });
    const field = await openMondayEditor();
    data.cahierLoad.mockImplementation(async () => {
      throw refused;
    });
    await typeInto(field, "Révisions");
    await click(buttonNamed("Enregistrer")!);
    await waitFor("the failed reload", () => data.cahierLoad.mock.calls.length === 2);
    await typeInto(textArea()!, "Révisions du chapitre 3");
    await click(buttonNamed("Enregistrer")!);
    expect(data.cahierSave).toHaveBeenCalledTimes(1);
    expect(document.body.textContent).toContain("Le serveur Pronote a signalé une erreur. Réessayez plus tard.");
    expect(textArea()!.value).toBe("Révisions du chapitre 3");
  });

  it("keeps every edit with a French error when the save is refused, and saves on retry", async () => {
    const field = await openMondayEditor();
    data.cahierSave.mockRejectedValueOnce(Object.assign(new Error("Server-side error"), { name: "ServerSideError" }));
    await typeInto(field, "Géométrie");
    await click(buttonNamed("Enregistrer")!);
    expect(document.body.textContent).toContain("Le serveur Pronote a signalé une erreur. Réessayez plus tard.");
    expect(textArea()!.value).toBe("Géométrie");
    expect(data.cahierLoad).toHaveBeenCalledTimes(1);
    await click(buttonNamed("Réessayer l'enregistrement")!);
    expect(data.cahierSave).toHaveBeenCalledTimes(2);
    expect(data.cahierSave.mock.calls[1][0].entries[0].contents[0].description).toContain("Géométrie");
  });

  it("asks before a change of week drops unsaved edits", async () => {
    const field = await openMondayEditor();
    await typeInto(field, "Pas encore enregistré");
    await click(buttonNamed("Semaine suivante")!);
    expect(unsavedDialog()).toBe(true);
    expect(weeksLoaded()).toEqual(["2026-01-05"]);

    await click(dialogButton("Continuer la saisie")!);
    expect(unsavedDialog()).toBe(false);
    expect(textArea()!.value).toBe("Pas encore enregistré");

    await click(buttonNamed("Semaine suivante")!);
    await click(dialogButton("Abandonner les modifications")!);
    await waitFor("the next week", () => document.body.textContent?.includes("Semaine du 12 janv. au 16 janv."));
    expect(weeksLoaded()).toContain("2026-01-12");
    expect(data.cahierSave).not.toHaveBeenCalled();
    expect(textArea()).toBeNull();
  });

  it("asks before the week picker drops unsaved edits, and saves them when asked to", async () => {
    const field = await openMondayEditor();
    await typeInto(field, "Chapitre 4");
    await click(buttonNamed("Choisir une semaine")!);
    await click(await waitFor("the picker's 19 January", () => document.querySelector('button[aria-label="lundi 19 janvier 2026"]')));
    expect(unsavedDialog()).toBe(true);
    await click(dialogButton("Enregistrer")!);
    await waitFor("the picked week", () => weeksLoaded().includes("2026-01-19"));
    expect(data.cahierSave).toHaveBeenCalledTimes(1);
    expect(data.cahierSave.mock.calls[0][0].entries[0].contents[0].description).toContain("Chapitre 4");
  });

  it("asks before another lesson's editor replaces unsaved edits", async () => {
    const field = await openMondayEditor();
    await typeInto(field, "Exercices 1 à 5");
    await press(card("R2")!);
    expect(unsavedDialog()).toBe(true);
    await click(dialogButton("Continuer la saisie")!);
    expect(textArea()!.value).toBe("Exercices 1 à 5");
    expect(data.cahierLoad.mock.calls.map(([courseId]) => courseId)).toEqual(["C1"]);

    await press(card("R2")!);
    await click(dialogButton("Abandonner les modifications")!);
    await waitFor("the Tuesday editor", () => data.cahierLoad.mock.calls.some(([courseId]) => courseId === "C2"));
  });

  it("moves between weeks without asking when nothing was typed", async () => {
    await openMondayEditor();
    await click(buttonNamed("Semaine précédente")!);
    expect(unsavedDialog()).toBe(false);
    await waitFor("the previous week", () => weeksLoaded().includes("2025-12-29"));
    expect(document.body.textContent).toContain("Semaine du 29 déc. au 2 janv.");
    await click(buttonNamed("Aujourd'hui")!);
    await waitFor("this week again", () => document.body.textContent?.includes("Semaine du 5 janv. au 9 janv."));
  });

  it("opens the entity menu from a lesson's class without opening its editor", async () => {
    view = await renderApp("/cahier-de-textes?date=2026-01-07");
    const link = await waitFor("the class link", () =>
      [...(card("R2")?.querySelectorAll<HTMLButtonElement>("button[aria-haspopup=menu]") ?? [])].find((b) => b.textContent === "3A"),
    );
    await click(link);
    const menu = document.querySelector('[role="menu"]');
    expect(menu?.textContent).toContain("Voir les notes");
    expect(data.cahierLoad).not.toHaveBeenCalled();
    await click(buttonNamed("Voir les notes")!);
    expect(view.path()).toBe("/grades");
  });
});

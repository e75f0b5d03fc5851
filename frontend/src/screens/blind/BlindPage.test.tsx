import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetPlatformCacheForTests } from "../../core/platform";
import { settle } from "../../core/testing/render";
import { loadSettings } from "../../core/storage";
import { renderApp, type RenderedApp } from "../../shell/testing/renderApp";
import { isoDay, mondayOf } from "../../ui/dates";

let view: RenderedApp | undefined;

const two = (n: number) => String(n).padStart(2, "0");
const monday = mondayOf(new Date());
const mondayText = `${two(monday.getDate())}/${two(monday.getMonth() + 1)}/${monday.getFullYear()}`;

function answer(url: string): unknown {
  if (url.includes("/api/timetable")) {
    return [
      {
        is: "lesson",
        id: "l1",
        startDate: mondayText + " 08:00",
        endDate: mondayText + " 09:00",
        kind: 0,
        canceled: false,
        test: false,
        subject: { id: "m", name: "Mathématiques", inGroups: false },
        teacherNames: [],
        personalNames: [],
        classrooms: ["B12"],
        groupNames: ["4B"],
      },
    ];
  }
  return [];
}

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "log").mockImplementation(() => {});
  // Not in the test document.
  Element.prototype.scrollIntoView = vi.fn();
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL) => new Response(JSON.stringify(answer(String(input))), { headers: { "Content-Type": "application/json" } })),
  );
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

const spoken = () => view!.container.querySelector("[data-last-spoken]")?.getAttribute("data-last-spoken");

/** The lazily loaded page and the data reads take a few rounds. */
async function until<T>(read: () => T | null | undefined | false): Promise<T> {
  for (let i = 0; i < 100; i++) {
    const value = read();
    if (value) return value;
    await settle(1);
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error("timed out");
}

async function press(key: string) {
  await act(async () => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
  });
  await settle();
}

describe("the non-sighted route", () => {
  it("starts on the main menu and walks it by keys, saying each move", async () => {
    localStorage.setItem("quendel_token", "T");
    localStorage.setItem("quendel_user", JSON.stringify({ name: "Mme Curie", establishment: "Lycée" }));
    view = await renderApp("/blind");
    const start = await until(() => view!.container.querySelector<HTMLButtonElement>("[data-blind-start]"));
    expect(start?.getAttribute("aria-label")).toBe("Mode exploration. Appuyer n'importe où pour commencer.");
    await act(async () => start!.click());
    await settle();
    expect(spoken()).toBe("Menu principal. Emploi du temps.");
    const log = [...view.container.querySelectorAll("[data-spoken]")].map((p) => p.textContent);
    expect(log).toEqual(["Mode exploration.", "Menu principal. Emploi du temps."]);
    await press("ArrowLeft");
    expect(spoken()).toBe("Cahier de textes.");
    await press("Escape");
    expect(spoken()).toBe("Vous êtes au niveau principal.");
    await press("1");
    await press("Enter");
    await until(() => spoken()?.startsWith("Emploi du temps. "));
    const day = new Intl.DateTimeFormat("fr-FR", { weekday: "long", day: "numeric", month: "long" }).format(monday);
    expect(spoken()).toBe(`Emploi du temps. ${day}, 1 cours.`);
    await press("ArrowDown");
    expect(spoken()).toBe(`${day}, 1 cours. 8h à 9h, Mathématiques, 4B, B12.`);
    await press(" ");
    expect(spoken()).toBe("Pas de détails disponibles.");
    await press("?");
    expect(spoken()).toContain("Cet élément n'a pas de sous-éléments.");
    expect(view.container.querySelector("[data-blind-breadcrumb]")?.textContent).toBe(`Menu principal › Emploi du temps › ${day}, 1 cours`);
    expect(vi.mocked(fetch).mock.calls.some(([url]) => String(url).includes(isoDay(monday)))).toBe(true);
  });

  it("offers the way back to the standard interface when nobody is signed in", async () => {
    localStorage.setItem("quendel_settings", JSON.stringify({ accessibilityProfile: 2 }));
    view = await renderApp("/blind");
    const leave = await until(() => [...view!.container.querySelectorAll("button")].find((b) => b.textContent?.includes("Aucun profil configuré")));
    await act(async () => leave!.click());
    await settle();
    expect(loadSettings().accessibilityProfile).toBe(0);
    expect(view.path()).toBe("/");
  });
});

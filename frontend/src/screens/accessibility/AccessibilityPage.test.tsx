import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { settle } from "../../core/testing/render";
import { renderApp, type RenderedApp } from "../../shell/testing/renderApp";
import { neighbourProfile } from "./profiles";

let view: RenderedApp | undefined;

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.stubGlobal("fetch", vi.fn(async () => new Response('{"items":[]}')));
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.documentElement.removeAttribute("data-a11y");
});

const signIn = () => {
  localStorage.setItem("quendel_token", "T");
  localStorage.setItem("quendel_user", JSON.stringify({ name: "Mme Marie Curie", establishment: "Lycée" }));
};

/** Waits for the page's code, loaded on first use. */
async function openPage(path = "/accessibility") {
  view = await renderApp(path);
  for (let i = 0; i < 60 && !radios().length; i++) await settle(1);
}

const radios = () => [...document.querySelectorAll<HTMLElement>("[role=radio]")];
const checked = () => radios().find((r) => r.getAttribute("aria-checked") === "true")?.textContent;
const stored = () => JSON.parse(localStorage.getItem("quendel_settings") ?? "{}").accessibilityProfile;
const key = (target: Element, name: string) =>
  act(() => void target.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true })));
const button = (text: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === text)!;

describe("profile order", () => {
  it.each([
    [3, "ArrowDown", 0],
    [0, "ArrowUp", 3],
    [1, "ArrowRight", 2],
    [2, "ArrowLeft", 1],
    [1, "Enter", null],
  ])("from %i, %s gives %j", (from, name, to) => {
    expect(neighbourProfile(from, name)).toBe(to);
  });
});

describe("page /accessibility", () => {
  it("saves a clicked card at once and sets the root attribute", async () => {
    signIn();
    await openPage();
    expect(view!.path()).toBe("/accessibility");
    expect(document.querySelector("[role=radiogroup]")?.getAttribute("aria-labelledby")).toBeTruthy();
    expect(checked()).toContain("Standard");
    act(() => radios()[1].click());
    expect(stored()).toBe(1);
    expect(document.documentElement.getAttribute("data-a11y")).toBe("lowvision");
    act(() => radios()[0].click());
    expect(document.documentElement.hasAttribute("data-a11y")).toBe(false);
  });

  it("moves with the arrows, wrapping, saving and focusing; only the selected card is tabbable", async () => {
    signIn();
    localStorage.setItem("quendel_settings", JSON.stringify({ accessibilityProfile: 3 }));
    await openPage();
    expect(radios().map((r) => r.tabIndex)).toEqual([-1, -1, -1, 0]);
    key(radios()[3], "ArrowDown");
    expect(stored()).toBe(0);
    expect(checked()).toContain("Standard");
    expect(document.activeElement).toBe(radios()[0]);
    key(radios()[0], "ArrowUp");
    expect(stored()).toBe(3);
    expect(document.activeElement).toBe(radios()[3]);
  });

  it("confirms for two seconds, or opens the non-sighted mode", async () => {
    signIn();
    await openPage();
    vi.useFakeTimers();
    act(() => button("Enregistrer").click());
    expect(document.querySelector("[role=status]:not(.sr-only)")?.textContent).toBe("Paramètres enregistrés avec succès !");
    act(() => vi.advanceTimersByTime(2000));
    expect(document.body.textContent).not.toContain("Paramètres enregistrés avec succès !");
    vi.useRealTimers();

    act(() => radios()[2].click());
    act(() => button("Enregistrer").click());
    await settle();
    expect(view!.path()).toBe("/blind");
  });

  it("is shown in the login page's frame when nobody is signed in", async () => {
    await openPage();
    expect(view!.path()).toBe("/accessibility");
    expect(radios()).toHaveLength(4);
    expect(document.querySelector("header")).toBeNull();
    const back = [...document.querySelectorAll("a")].find((a) => a.textContent === "Retour à la connexion");
    expect(back?.getAttribute("href")).toBe("/");
    act(() => radios()[3].click());
    expect(document.documentElement.getAttribute("data-a11y")).toBe("dyslexia");
  });

  it("the login page opens the non-sighted mode once that profile is stored", async () => {
    localStorage.setItem("quendel_settings", JSON.stringify({ accessibilityProfile: 2 }));
    view = await renderApp("/");
    expect(view.path()).toBe("/blind");
  });
});

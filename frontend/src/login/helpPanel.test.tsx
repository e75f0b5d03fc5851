import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { act } from "react";
import { settle } from "../core/testing/render";
import { renderApp, type RenderedApp } from "../shell/testing/renderApp";

let view: RenderedApp | undefined;

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.restoreAllMocks();
});

const button = (text: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === text)!;

it("the help panel carries the level-one heading and takes the focus, which goes back on 'Retour'", async () => {
  view = await renderApp("/");
  act(() => button("Besoin d'aide ?").click());
  await settle();
  expect(document.activeElement?.tagName).toBe("H1");
  expect(document.activeElement?.textContent).toBe("Trouver mon URL");
  expect(document.querySelectorAll("h1")).toHaveLength(1);

  act(() => button("Retour").click());
  await settle();
  expect(document.activeElement).toBe(button("Besoin d'aide ?"));
});

import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { act, lazy } from "react";
import { MemoryRouter, Route, Routes, useNavigate } from "react-router-dom";
import { resetPlatformCacheForTests } from "../core/platform";
import { render, settle, type Rendered } from "../core/testing/render";
import { AppProviders, RequireAuth } from "./AppShell";
import { SCREEN_LOAD_FAILED } from "./ScreenLoadBoundary";

let view: Rendered | undefined;
let go: (path: string) => void;

function Probe() {
  go = useNavigate();
  return null;
}

// A screen whose code cannot be fetched, as after a dropped connection or a server update.
const Unreachable = lazy(() => Promise.reject(new TypeError("Failed to fetch dynamically imported module: /assets/Notes-x.js")));

beforeEach(() => {
  localStorage.setItem("quendel_token", "T");
  localStorage.setItem("quendel_user", JSON.stringify({ name: "Mme Marie Curie", establishment: "Lycée" }));
  vi.stubGlobal("fetch", vi.fn(async () => new Response('{"items":[]}')));
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  localStorage.clear();
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

it("a screen whose code cannot be fetched is explained in French, and another screen still opens", async () => {
  view = render(
    <MemoryRouter initialEntries={["/grades"]}>
      <AppProviders>
        <Probe />
        <Routes>
          <Route element={<RequireAuth />}>
            <Route path="/grades" element={<Unreachable />} />
            <Route path="/timetable" element={<h1>Emploi du temps</h1>} />
          </Route>
        </Routes>
      </AppProviders>
    </MemoryRouter>,
  );
  await settle();
  for (let i = 0; i < 40 && !document.querySelector("[role=alert]"); i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 25));
    });
  }
  expect(document.querySelector("[role=alert]")?.textContent).toBe(SCREEN_LOAD_FAILED);
  expect([...document.querySelectorAll("button")].some((b) => b.textContent === "Réessayer")).toBe(true);
  expect(document.querySelector("nav")).not.toBeNull();

  await act(async () => go("/timetable"));
  await settle();
  expect(document.querySelector("h1")?.textContent).toBe("Emploi du temps");
  expect(document.body.textContent).not.toContain(SCREEN_LOAD_FAILED);
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { MemoryRouter, Route, Routes, useNavigate } from "react-router-dom";
import { useAuthActions } from "../core/auth";
import { resetPlatformCacheForTests } from "../core/platform";
import { render, settle, type Rendered } from "../core/testing/render";
import { useToast } from "../core/toast";
import { useCompose, useStatisticsDialogs } from "../ui/appDialogs";
import { AppProviders, RequireAuth } from "./AppShell";
import { useTopBarActions } from "./Layout";

let view: Rendered | undefined;
let go: (path: string) => void;
let api: {
  openCompose: ReturnType<typeof useCompose>["openCompose"];
  openStudentStats: ReturnType<typeof useStatisticsDialogs>["openStudentStats"];
  showError: ReturnType<typeof useToast>["showError"];
  logout: () => Promise<void>;
};

function Probe() {
  go = useNavigate();
  const { openCompose } = useCompose();
  const { openStudentStats } = useStatisticsDialogs();
  const { showError } = useToast();
  const { logoutAction } = useAuthActions();
  api = { openCompose, openStudentStats, showError, logout: logoutAction };
  return null;
}

function WithActions() {
  useTopBarActions(<button type="button">Exporter</button>, []);
  return <h1>Emploi du temps</h1>;
}

async function mount(path: string) {
  view = render(
    <MemoryRouter initialEntries={[path]}>
      <AppProviders>
        <Probe />
        <Routes>
          <Route element={<RequireAuth />}>
            <Route path="/timetable" element={<WithActions />} />
            <Route path="/grades" element={<h1>Notes</h1>} />
          </Route>
          <Route path="/" element={<p>Connexion</p>} />
        </Routes>
      </AppProviders>
    </MemoryRouter>,
  );
  await settle();
}

/** Waits for a lazily loaded piece to show. */
async function until(check: () => boolean) {
  for (let i = 0; i < 60 && !check(); i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
  }
  expect(check()).toBe(true);
}

const dialog = () => document.querySelector("[role=dialog]");

beforeEach(() => {
  localStorage.setItem("quendel_token", "T");
  localStorage.setItem("quendel_user", JSON.stringify({ name: "Mme Marie Curie", establishment: "Lycée" }));
  vi.stubGlobal("fetch", vi.fn(async () => new Response('{"items":[]}')));
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  localStorage.clear();
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

describe("header actions", () => {
  it("belong to the page that set them", async () => {
    await mount("/timetable");
    const header = () => view!.container.querySelector("header")!.textContent;
    expect(header()).toContain("Exporter");
    act(() => go("/grades"));
    await settle();
    expect(header()).not.toContain("Exporter");
    act(() => go("/timetable"));
    await settle();
    expect(header()).toContain("Exporter");
  });
});

describe("application-wide dialogs", () => {
  it("open from anywhere, report through toasts, and give the focus back when closed", async () => {
    await mount("/grades");
    // The layout first moves the focus to the page heading.
    await until(() => document.activeElement?.tagName === "H1");
    const opener = document.createElement("button");
    document.body.appendChild(opener);
    opener.focus();

    act(() => api.openCompose({ directRecipient: { name: "Marie Curie", kind: 4 } }));
    await until(() => dialog() !== null);
    expect(dialog()!.textContent).toContain("Nouvelle discussion");
    expect(dialog()!.contains(document.activeElement)).toBe(true);

    act(() => api.showError({ name: "SessionExpiredError", message: "The session has expired" }));
    expect(document.body.textContent).toContain("Votre session Pronote a expiré");

    act(() => dialog()!.querySelector<HTMLButtonElement>("[aria-label=Fermer]")!.click());
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it("close when the account changes", async () => {
    await mount("/grades");
    act(() => api.openStudentStats({ studentName: "Marie Curie", className: "4B" }));
    await until(() => dialog() !== null);
    await act(() => api.logout());
    await settle();
    expect(dialog()).toBeNull();
  });
});

describe("bottom bar menus", () => {
  it("keep Tab inside while open and give the focus back to their button", async () => {
    await mount("/grades");
    await until(() => document.activeElement?.tagName === "H1");
    const bar = view!.container.querySelector<HTMLElement>('nav[aria-label="Navigation principale"][data-bottom-bar]')!;
    const button = [...bar.querySelectorAll("button")].find((b) => b.textContent?.includes("Réglages"))!;
    const menu = () => document.querySelector<HTMLElement>('[role=dialog][aria-label="Menu paramètres"]');
    const key = (key: string, shiftKey = false) =>
      act(() => {
        document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key, shiftKey, bubbles: true }));
      });
    button.focus();
    act(() => button.click());
    expect(menu()!.contains(document.activeElement)).toBe(true);
    const controls = [...menu()!.querySelectorAll<HTMLElement>("a, button:not([disabled])")];
    expect(document.activeElement).toBe(controls[0]);
    key("Tab", true);
    expect(document.activeElement).toBe(controls.at(-1));
    key("Tab");
    expect(document.activeElement).toBe(controls[0]);
    key("Escape");
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(button);
  });
});

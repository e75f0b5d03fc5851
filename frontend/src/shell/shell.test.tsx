import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { resetPlatformCacheForTests } from "../core/platform";
import { render, settle, type Rendered } from "../core/testing/render";
import { renderApp, type RenderedApp } from "./testing/renderApp";
import { ToastProvider, useToast } from "../core/toast";
import { ApiError } from "../core/api";
import { installFakeHost } from "../core/testing/fakeHost";
import { unreadBadgeText } from "./pages";

let view: RenderedApp | undefined;
let toastView: Rendered | undefined;

async function open(path: string) {
  view = await renderApp(path);
}

beforeEach(() => {
  localStorage.clear();
  vi.stubGlobal("fetch", vi.fn(async () => new Response('{"items":[]}')));
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  toastView?.unmount();
  toastView = undefined;
  vi.useRealTimers();
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

describe("routes", () => {
  const signIn = () => {
    localStorage.setItem("quendel_token", "T");
    localStorage.setItem("quendel_user", JSON.stringify({ name: "Mme Marie Curie", establishment: "Lycée" }));
  };

  it.each([
    { path: "/chat", signedIn: true, lands: "/apercu" },
    { path: "/nulle-part", signedIn: true, lands: "/apercu" },
    { path: "/grades", signedIn: true, lands: "/grades" },
    { path: "/grades", signedIn: false, lands: "/" },
    { path: "/nulle-part", signedIn: false, lands: "/" },
  ])("$path, signed in: $signedIn → $lands", async ({ path, signedIn, lands }) => {
    if (signedIn) signIn();
    await open(path);
    expect(view!.path()).toBe(lands);
  });

  it("draws the layout with header title, announcement and initials", async () => {
    signIn();
    await open("/timetable");
    const text = view!.container.textContent;
    expect(view!.container.querySelector("header")?.textContent).toContain("Emploi du temps");
    expect(view!.container.querySelector("[aria-live=polite]")?.textContent).toBe("Page Emploi du temps");
    expect(text).toContain("Aller au contenu principal");
    expect(text).toContain("MC");
  });

  it("draws nothing before the start-up restoration has finished", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    let finish!: () => void;
    const host = installFakeHost({
      reconnect_profile: ({ pronoteUrl }) =>
        new Promise((resolve) => {
          finish = () => resolve({ pronoteUrl, user: { name: "Mme Curie", establishment: "" } });
        }),
    });
    host.file.kavel_profiles = JSON.stringify([
      { id: "p", name: "Lycée", pronoteUrl: "https://x.example/", username: "u", pronoteToken: "", deviceUUID: "", userName: "", establishment: "" },
    ]);
    host.secrets.p = "T";
    await open("/grades");
    expect(view!.path()).toBe("/grades");
    expect(view!.container.innerHTML).toBe("");

    await act(async () => finish());
    await settle();
    expect(view!.path()).toBe("/grades");
    expect(view!.container.querySelector("header")?.textContent).toContain("Notes");
  });

  it("moves the focus to the page heading after a route change", async () => {
    signIn();
    await open("/messages");
    // The screen's code loads on first use (slow on a loaded machine); the focus waits for its heading.
    for (let i = 0; i < 300 && document.activeElement?.tagName !== "H1"; i++) {
      await act(async () => {
        await new Promise((resolve) => setTimeout(resolve, 50));
      });
    }
    expect(document.activeElement?.tagName).toBe("H1");
    expect(document.activeElement?.textContent).toBe("Messages");
  }, 20_000);
});

describe("unread badge", () => {
  it.each([
    [0, null],
    [7, "7"],
    [99, "99"],
    [120, "99+"],
  ])("%i shows %j", (count, text) => {
    expect(unreadBadgeText(count)).toBe(text);
  });
});

describe("toasts", () => {
  it("keeps two toasts together and removes each on its own timer", async () => {
    vi.useFakeTimers();
    let toast!: ReturnType<typeof useToast>;
    function Grab() {
      toast = useToast();
      return null;
    }
    toastView = render(
      <ToastProvider>
        <Grab />
      </ToastProvider>,
    );
    act(() => toast.showError(new ApiError(500, "Erreur 500", "pile")));
    act(() => toast.showSuccess("Appel enregistré"));
    const alerts = () => [...document.querySelectorAll("[role=alert]")].map((a) => a.textContent);
    expect(alerts()).toEqual(["Erreur 500Détails", "Appel enregistré"]);

    act(() => vi.advanceTimersByTime(3000));
    expect(alerts()).toEqual(["Erreur 500Détails"]);
    act(() => (document.querySelector("[role=alert] button[aria-expanded]") as HTMLButtonElement).click());
    expect(alerts()[0]).toContain("pile");
    act(() => vi.advanceTimersByTime(3000));
    expect(alerts()).toEqual([]);
  });
});

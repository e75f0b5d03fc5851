import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { render, settle, type Rendered } from "../../core/testing/render";
import { SPOKEN } from "./announce";
import type { MenuNode } from "./menu/types";
import { BlindNavigator } from "./navigator";
import { Pad } from "./Pad";
import type { Speaker } from "./speech/speaker";
import type { ExplorerActions } from "./useExplorerActions";

let view: Rendered | undefined;

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.useRealTimers();
});

function setup(coarse: boolean) {
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: coarse && query === "(pointer: coarse)", addEventListener() {}, removeEventListener() {} }));
  const nav = new BlindNavigator((): MenuNode[] => [{ id: "edt", label: "Emploi du temps" }, { id: "notes", label: "Notes" }]);
  nav.init();
  const actions: ExplorerActions = { run: vi.fn(), openAt: vi.fn(), help: vi.fn(), search: "" };
  const speaker = { speak: vi.fn(), stop: vi.fn(), spell: vi.fn(), say: vi.fn() } as unknown as Speaker;
  const onLogout = vi.fn();
  view = render(<Pad nav={nav} actions={actions} speaker={speaker} onLogout={onLogout} />);
  const button = (name: string) => view!.container.querySelector<HTMLButtonElement>(`[data-pad=${name}]`)!;
  return { actions, speaker, onLogout, button };
}

const touch = (type: string, x: number) => {
  const event = new Event(type, { bubbles: true, cancelable: true }) as Event & { touches: { clientX: number; clientY: number }[] };
  event.touches = [{ clientX: x, clientY: 100 }];
  return event;
};

describe("the pad", () => {
  it("without a touch screen: six buttons, the status line, and the layout help", async () => {
    const { actions, speaker, button } = setup(false);
    expect([...view!.container.querySelectorAll("[data-pad]")].map((b) => b.textContent)).toEqual(["Précédent", "Suivant", "Retour", "OK", "Aide", "Déconnexion"]);
    expect(view!.container.querySelector("[data-blind-status]")?.textContent).toBe("Menu principal — 1/2");
    expect(button("back").getAttribute("aria-disabled")).toBe("true");
    await act(async () => button("next").click());
    expect(actions.run).toHaveBeenCalledWith({ kind: "next" });
    await act(async () => button("ok").click());
    expect(actions.run).toHaveBeenCalledWith({ kind: "enter" });
    await act(async () => button("help").click());
    expect(speaker.speak).toHaveBeenCalledWith(SPOKEN.buttonLayoutHelp);
  });

  it("asks a second press to log out within 5 seconds; another button cancels", async () => {
    vi.useFakeTimers();
    const { speaker, onLogout, button } = setup(false);
    await act(async () => button("logout").click());
    expect(speaker.speak).toHaveBeenCalledWith("Appuyez à nouveau sur déconnexion pour confirmer.");
    expect(button("logout").textContent).toBe("Confirmer ?");
    await act(async () => button("prev").click());
    expect(button("logout").textContent).toBe("Déconnexion");
    await act(async () => button("logout").click());
    await act(async () => vi.advanceTimersByTime(5000));
    expect(button("logout").textContent).toBe("Déconnexion");
    await act(async () => button("logout").click());
    await act(async () => button("logout").click());
    expect(onLogout).toHaveBeenCalledOnce();
  });

  it("on a touch screen: OK, Retour, Aide and Déconnexion, and swipes for next and previous", async () => {
    const { actions, speaker, button } = setup(true);
    expect([...view!.container.querySelectorAll("[data-pad]")].map((b) => b.textContent)).toEqual(["OK", "Retour", "Aide", "Déconnexion"]);
    await act(async () => button("help").click());
    expect(speaker.speak).toHaveBeenCalledWith(SPOKEN.touchLayoutHelp);
    const surface = button("ok").parentElement!.parentElement!;
    for (const [from, to, kind] of [[300, 200, "next"], [100, 200, "prev"]] as const) {
      await act(async () => {
        surface.dispatchEvent(touch("touchstart", from));
        surface.dispatchEvent(touch("touchmove", (from + to) / 2));
        surface.dispatchEvent(touch("touchmove", to));
        surface.dispatchEvent(touch("touchend", to));
      });
      expect(actions.run).toHaveBeenLastCalledWith({ kind });
    }
    await settle(1);
  });
});

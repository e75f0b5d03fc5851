import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { render, type Rendered } from "../core/testing/render";
import { Modal } from "./Modal";

let view: Rendered | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
  document.body.innerHTML = "";
});

function mount(onClose = vi.fn()) {
  const opener = document.createElement("button");
  document.body.appendChild(opener);
  opener.focus();
  view = render(
    <Modal open onClose={onClose} title="Modifier le devoir" footer={<button type="button">Enregistrer</button>}>
      <input aria-label="Nom" />
      <button type="button" disabled>
        Désactivé
      </button>
      <a href="#aide">Aide</a>
    </Modal>,
  );
  return { onClose, opener };
}

const panel = () => document.querySelector<HTMLElement>("[role=dialog]")!;
const named = (name: string) =>
  [...panel().querySelectorAll<HTMLElement>("input, button, a")].find(
    (e) => e.getAttribute("aria-label") === name || e.textContent === name,
  )!;
const key = (key: string, shiftKey = false) =>
  act(() => {
    (document.activeElement ?? panel()).dispatchEvent(new KeyboardEvent("keydown", { key, shiftKey, bubbles: true }));
  });

describe("modal dialog", () => {
  it("is a labelled modal dialog that takes the focus to its first field", () => {
    mount();
    expect(panel().getAttribute("aria-modal")).toBe("true");
    expect(document.getElementById(panel().getAttribute("aria-labelledby")!)?.textContent).toBe("Modifier le devoir");
    expect(document.activeElement).toBe(named("Nom"));
  });

  it("cycles Tab and Shift+Tab among the enabled controls without leaving", () => {
    mount();
    named("Enregistrer").focus();
    key("Tab");
    expect(document.activeElement).toBe(named("Fermer"));
    key("Tab", true);
    expect(document.activeElement).toBe(named("Enregistrer"));
  });

  it("closes on Escape and on the backdrop, and gives the focus back", () => {
    const { onClose, opener } = mount();
    key("Escape");
    expect(onClose).toHaveBeenCalledTimes(1);
    act(() => {
      document.querySelector(".kavel-backdrop")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    });
    expect(onClose).toHaveBeenCalledTimes(2);
    view!.unmount();
    view = undefined;
    expect(document.activeElement).toBe(opener);
  });

  it("gives the focus back to its opener when a field inside took it on mounting", () => {
    const opener = document.createElement("button");
    document.body.appendChild(opener);
    opener.focus();
    view = render(
      <Modal open onClose={vi.fn()} title="Nouvelle discussion">
        <input aria-label="Objet" autoFocus />
      </Modal>,
    );
    expect(document.activeElement).toBe(named("Objet"));
    view.unmount();
    view = undefined;
    expect(document.activeElement).toBe(opener);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { focusFirstItem, menuKeyDown } from "./menuKeys";

function menu() {
  const root = document.createElement("div");
  root.setAttribute("role", "menu");
  root.innerHTML = ["Renommer", "Désactivé", "Manuel", "Supprimer"]
    .map((label) => `<button role="menuitem" ${label === "Désactivé" ? "disabled" : ""}>${label}</button>`)
    .join("");
  document.body.append(root);
  return root;
}
const focusedText = () => (document.activeElement as HTMLElement).textContent;
const press = (root: HTMLElement, key: string, close = vi.fn()) => {
  const event = { key, preventDefault: vi.fn(), stopPropagation: vi.fn() };
  menuKeyDown(event, root, close);
  return { event, close };
};

afterEach(() => document.body.replaceChildren());

describe("menu keys", () => {
  it("opens on the first item", () => {
    focusFirstItem(menu());
    expect(focusedText()).toBe("Renommer");
  });

  it.each([
    ["ArrowDown", "Renommer", "Manuel"], // the disabled item is skipped
    ["ArrowDown", "Supprimer", "Renommer"],
    ["ArrowUp", "Renommer", "Supprimer"],
    ["ArrowUp", "Manuel", "Renommer"],
    ["Home", "Supprimer", "Renommer"],
    ["End", "Renommer", "Supprimer"],
  ])("%s from %s goes to %s", (key, from, to) => {
    const root = menu();
    [...root.querySelectorAll("button")].find((b) => b.textContent === from)!.focus();
    const { event } = press(root, key);
    expect(focusedText()).toBe(to);
    expect(event.preventDefault).toHaveBeenCalled();
  });

  it("Escape closes with the focus asked back, Tab closes and lets the focus move on", () => {
    const root = menu();
    focusFirstItem(root);
    const escape = press(root, "Escape");
    expect(escape.close).toHaveBeenCalledWith(true);
    expect(escape.event.stopPropagation).toHaveBeenCalled();
    const tab = press(root, "Tab");
    expect(tab.close).toHaveBeenCalledWith(false);
    expect(tab.event.preventDefault).not.toHaveBeenCalled();
  });
});

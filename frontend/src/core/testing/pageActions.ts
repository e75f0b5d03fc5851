/** What a teacher does on a page, for component tests: type, click, press, and wait for the result. */
import { act } from "react";
import { settle } from "./render";

/** Types into a text field or area the way React sees typing (the native setter, then "input"). */
export async function typeInto(field: HTMLInputElement | HTMLTextAreaElement, text: string): Promise<void> {
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, "value")!.set!.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle();
}

export async function click(element: Element): Promise<void> {
  await act(async () => (element as HTMLElement).click());
  await settle();
}

/** A pointer press (what closes popovers and editors from outside). */
export async function press(element: Element): Promise<void> {
  await act(async () => {
    element.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
  });
  await settle();
}

/** The button whose text or accessible label is exactly `name`, anywhere in the document (or inside `within`). */
export function buttonNamed(name: string, within: ParentNode = document): HTMLButtonElement | undefined {
  return [...within.querySelectorAll<HTMLButtonElement>("button")].find(
    (b) => b.textContent?.trim() === name || b.getAttribute("aria-label") === name,
  );
}

/** A button of the open modal dialog. */
export function dialogButton(name: string): HTMLButtonElement | undefined {
  const dialog = document.querySelector('[aria-modal="true"]');
  return dialog ? buttonNamed(name, dialog) : undefined;
}

/** Waits (a few seconds at most: a lazily loaded screen is transformed on first use) for `found`. */
export async function waitFor<T>(what: string, found: () => T | null | undefined | false): Promise<T> {
  for (let i = 0; i < 200; i++) {
    const value = found();
    if (value) return value;
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 25));
    });
  }
  throw new Error("waited in vain for " + what);
}

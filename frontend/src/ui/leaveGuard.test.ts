import { describe, expect, it, vi } from "vitest";
import { confirmLeave, hasUnsavedChanges, leavingLinkTarget, registerLeaveGuard, settleLeave } from "./leaveGuard";

describe("the unsaved-changes guard", () => {
  it("lets go at once without edits, asks the screen that has some and follows its answer", async () => {
    const ask = vi.fn(async () => false);
    const clean = registerLeaveGuard({ isDirty: () => false, ask: vi.fn() });
    expect(await confirmLeave()).toBe(true);
    const dirty = registerLeaveGuard({ isDirty: () => true, ask });
    expect(hasUnsavedChanges()).toBe(true);
    expect(await confirmLeave()).toBe(false);
    ask.mockResolvedValueOnce(true);
    expect(await confirmLeave()).toBe(true);
    dirty();
    clean();
    expect(hasUnsavedChanges()).toBe(false);
  });

  it.each([
    ["stay", true, false],
    ["discard", false, true],
    ["save", true, true],
    ["save", false, false],
  ] as const)("choosing %s when a save would succeed=%s lets go: %s", async (choice, saved, leave) => {
    expect(await settleLeave(choice, async () => saved)).toBe(leave);
  });
});

describe("links that leave the page", () => {
  const here = { origin: "app://kavel", pathname: "/cahier-de-textes", search: "?date=2026-03-09" };
  const plain = { button: 0, metaKey: false, ctrlKey: false, shiftKey: false, altKey: false, defaultPrevented: false };
  const link = (attrs: Record<string, string>) => {
    const a = document.createElement("a");
    for (const [k, v] of Object.entries(attrs)) a.setAttribute(k, v);
    const inner = document.createElement("span");
    a.appendChild(inner);
    return inner;
  };
  it.each([
    [{ href: "/appel" }, plain, "/appel"],
    [{ href: "/cahier-de-textes?date=2026-03-16" }, plain, "/cahier-de-textes?date=2026-03-16"],
    [{ href: "/cahier-de-textes?date=2026-03-09" }, plain, null],
    [{ href: "/appel", target: "_blank" }, plain, null],
    [{ href: "https://example.org/" }, plain, null],
    [{ href: "/appel" }, { ...plain, ctrlKey: true }, null],
    [{ href: "/appel" }, { ...plain, defaultPrevented: true }, null],
  ])("%o %o -> %s", (attrs, event, expected) => {
    expect(leavingLinkTarget(link(attrs), event, here)).toBe(expected);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { MemoryRouter, useLocation } from "react-router-dom";
import { render, type Rendered } from "../core/testing/render";
import { ComposeContext, StatisticsContext } from "./appDialogs";
import { EntityLink } from "./EntityMenu";
import { registerLeaveGuard } from "./leaveGuard";
import { entityMenuItems, placeMenu, type Entity } from "./entityMenu";

const marie: Entity = { name: "Marie Curie", kind: "student", className: "4B", classId: "c4b" };

describe("entity menu items", () => {
  const labelsAndTargets = (entity: Entity, path: string) =>
    entityMenuItems(entity, path).map((item) =>
      item.action.type === "navigate" ? item.label + " → " + item.action.to : item.label,
    );

  it.each([
    ["a student with a class", marie, "/timetable", [
      "Voir le bulletin → /bulletin?student=Marie+Curie&classId=c4b",
      "Voir les notes → /grades?classId=c4b",
      "Voir l'évolution",
      "Envoyer un message",
    ]],
    ["a student known by class name", { name: "Léa", kind: "student", className: "4B" }, "/apercu", [
      "Voir le bulletin → /bulletin?student=L%C3%A9a&class=4B",
      "Voir les notes → /grades?class=4B",
      "Voir l'évolution",
      "Envoyer un message",
    ]],
    ["a student without a class", { name: "Léa", kind: "student" }, "/messages", [
      "Voir le bulletin → /bulletin?student=L%C3%A9a",
      "Voir l'évolution",
      "Envoyer un message",
    ]],
    ["a student on the report cards", marie, "/bulletin", ["Voir les notes → /grades?classId=c4b", "Voir l'évolution", "Envoyer un message"]],
    ["a student on the gradebook", marie, "/grades", ["Voir le bulletin → /bulletin?student=Marie+Curie&classId=c4b", "Voir l'évolution", "Envoyer un message"]],
    ["a teacher", { name: "M. Martin", kind: "teacher" }, "/timetable", ["Envoyer un message"]],
    ["a class", { name: "4B", kind: "class" }, "/timetable", ["Voir les notes → /grades?class=4B"]],
    ["a class with its identifier", { name: "4B", kind: "class", classId: "c4b" }, "/timetable", ["Voir les notes → /grades?classId=c4b"]],
    ["a class on the gradebook", { name: "4B", kind: "class" }, "/grades", []],
  ] as [string, Entity, string, string[]][])("%s", (_, entity, path, expected) => {
    expect(labelsAndTargets(entity, path)).toEqual(expected);
  });
});

describe("menu placement", () => {
  const viewport = { width: 1000, height: 800 };
  const menu = { width: 220, height: 150 };
  it.each([
    ["below the name", { left: 100, top: 100, width: 80, height: 20 }, { left: 100, top: 124 }],
    ["above when the bottom is short", { left: 100, top: 700, width: 80, height: 20 }, { left: 100, top: 546 }],
    ["inside the right edge", { left: 900, top: 100, width: 80, height: 20 }, { left: 772, top: 124 }],
    ["inside the left edge", { left: 2, top: 100, width: 80, height: 20 }, { left: 8, top: 124 }],
    ["below, squeezed, when neither side has room but below has more", { left: 100, top: 300, width: 80, height: 20 }, { left: 100, top: 324 }],
  ])("%s", (_, anchor, expected) => {
    expect(placeMenu(anchor, menu, viewport)).toEqual(expected);
  });

  it("stays 8 px from the bottom in a short window", () => {
    expect(placeMenu({ left: 10, top: 60, width: 80, height: 20 }, menu, { width: 400, height: 200 })).toEqual({ left: 10, top: 42 });
  });
});

describe("entity link", () => {
  let view: Rendered | undefined;
  let path = "";
  afterEach(() => {
    view?.unmount();
    view = undefined;
  });

  function mount(entity: Entity, at = "/timetable") {
    const openStudentStats = vi.fn();
    const openCompose = vi.fn();
    function Where() {
      const location = useLocation();
      path = location.pathname + location.search;
      return null;
    }
    view = render(
      <MemoryRouter initialEntries={[at]}>
        <StatisticsContext.Provider value={{ openStudentStats, openAssignmentStats: vi.fn() }}>
          <ComposeContext.Provider value={{ openCompose }}>
            <p>
              <EntityLink entity={entity} />
            </p>
            <Where />
          </ComposeContext.Provider>
        </StatisticsContext.Provider>
      </MemoryRouter>,
    );
    return { openStudentStats, openCompose };
  }

  const menu = () => document.querySelector("[role=menu]");
  const item = (label: string) =>
    [...document.querySelectorAll<HTMLElement>("[role=menuitem]")].find((b) => b.textContent === label)!;

  it("opens the menu, leads to the report card and closes", async () => {
    mount(marie);
    act(() => view!.container.querySelector("button")!.click());
    expect(menu()).not.toBeNull();
    expect(document.activeElement).toBe(item("Voir le bulletin"));
    // (Leaving the page first lets a screen with unsaved edits ask.)
    await act(async () => item("Voir le bulletin").click());
    expect(path).toBe("/bulletin?student=Marie+Curie&classId=c4b");
    expect(menu()).toBeNull();
  });

  it("stays on the page when a screen with unsaved edits is told to keep them", async () => {
    const ask = vi.fn(async () => false);
    const unregister = registerLeaveGuard({ isDirty: () => true, ask });
    try {
      mount(marie);
      act(() => view!.container.querySelector("button")!.click());
      await act(async () => item("Voir le bulletin").click());
      expect(ask).toHaveBeenCalledTimes(1);
      expect(path).toBe("/timetable");
    } finally {
      unregister();
    }
  });

  it("opens the evolution dialog and the composer", () => {
    const { openStudentStats, openCompose } = mount(marie);
    const open = () => act(() => view!.container.querySelector("button")!.click());
    open();
    act(() => item("Voir l'évolution").click());
    expect(openStudentStats).toHaveBeenCalledWith({ studentName: "Marie Curie", className: "4B", classId: "c4b" });
    open();
    act(() => item("Envoyer un message").click());
    expect(openCompose).toHaveBeenCalledWith({ directRecipient: { name: "Marie Curie", kind: 4 } });
  });

  it("closes on Escape (focus back on the name), on a press outside and on scroll", () => {
    mount(marie);
    const link = view!.container.querySelector("button")!;
    act(() => link.click());
    act(() => {
      menu()!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(link);

    act(() => link.click());
    act(() => {
      document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    });
    expect(menu()).toBeNull();

    act(() => link.click());
    act(() => {
      window.dispatchEvent(new Event("scroll"));
    });
    expect(menu()).toBeNull();
  });

  it("is plain text when it offers nothing", () => {
    mount({ name: "4B", kind: "class" }, "/grades");
    expect(view!.container.querySelector("button")).toBeNull();
    expect(view!.container.textContent).toBe("4B");
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { settle } from "../../core/testing/render";
import { renderApp, type RenderedApp } from "../../shell/testing/renderApp";
import { signedInTeacherAt } from "../../core/testing/signedIn";

// Browser build against a stubbed companion service; the week of Monday 5 January 2026, seen on
// Wednesday 7 at 10:00.
const lesson = (id: string, start: string, end: string, extra: Record<string, unknown> = {}) => ({
  is: "lesson",
  id,
  startDate: start,
  endDate: end,
  blockLength: 2,
  blockPosition: 0,
  weekNumber: 19,
  kind: 0,
  canceled: false,
  exempted: false,
  test: false,
  virtualClassrooms: [],
  subject: { id: "M", name: "MATHEMATIQUES", inGroups: false },
  teacherNames: ["DUPONT Jean"],
  personalNames: [],
  classrooms: ["S101"],
  groupNames: ["4B"],
  ...extra,
});
const WEEK = {
  withCanceledClasses: true,
  classes: [
    lesson("PAST", "05/01/2026 08:00", "05/01/2026 09:00"),
    lesson("FUTURE", "08/01/2026 14:00", "08/01/2026 15:00", { status: "Remplacement de M. PETIT" }),
    lesson("CANCELED", "06/01/2026 09:00", "06/01/2026 10:00", { canceled: true }),
    lesson("SATURDAY", "10/01/2026 09:00", "10/01/2026 10:00"),
  ],
};

let view: RenderedApp | undefined;
let saved: unknown[] = [];

beforeEach(() => {
  signedInTeacherAt(new Date(2026, 0, 7, 10, 0));
  saved = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string | URL, init?: RequestInit) => {
      const url = new URL(String(input), "http://localhost");
      const json = (value: unknown) => new Response(JSON.stringify(value));
      if (url.pathname === "/api/timetable") return json(url.searchParams.get("date") === "2026-01-05" ? WEEK : { classes: [] });
      if (url.pathname === "/api/cahier/load") return json({ entries: [] });
      if (url.pathname === "/api/cahier/save") {
        saved.push(JSON.parse(String(init?.body)));
        return json({});
      }
      return json([]);
    }),
  );
  Object.defineProperty(window, "innerWidth", { configurable: true, value: 1400 });
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const block = (id: string) => view!.container.querySelector<HTMLButtonElement>(`[data-lesson="${id}"]`)!;
const button = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent?.trim() === label)!;
/** The lazily loaded screen, once its week is drawn. */
async function openTimetable() {
  view = await renderApp("/timetable");
  // The screen's chunk is transformed on first use: allow it a few seconds.
  for (let i = 0; i < 200 && !view.container.querySelector("[data-lesson]"); i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
  }
}
const click = async (el: HTMLElement) => {
  await act(async () => el.click());
  await settle();
};

describe("timetable screen", { timeout: 20000 }, () => {
  it("draws the week's lessons without Saturday, with the replacement pill", async () => {
    await openTimetable();
    const text = view!.container.textContent ?? "";
    expect(text).toContain("Semaine du 5 janv. au 9 janv.");
    expect(block("PAST")).toBeTruthy();
    expect(block("SATURDAY")).toBeNull();
    expect(block("FUTURE").textContent).toContain("Rempl.");
    expect(block("CANCELED").className).toContain("line-through");
    expect(text).not.toContain("Aujourd'hui");
  });

  it("enables the popover's buttons by the lesson's state", async () => {
    await openTimetable();
    await click(block("FUTURE"));
    expect(button("Appel").disabled).toBe(true);
    expect(button("Cahier de textes").disabled).toBe(false);
    await click(document.querySelector<HTMLButtonElement>('[role="dialog"] button[aria-label="Fermer"]')!);
    await click(block("CANCELED"));
    expect(document.body.textContent).toContain("Cours annulé");
    expect(button("Appel").disabled).toBe(true);
    expect(button("Cahier de textes").disabled).toBe(true);
  });

  it("opens the attendance sheet of a lesson that started", async () => {
    await openTimetable();
    await click(block("PAST"));
    await click(button("Appel"));
    expect(view!.path()).toBe("/appel");
  });

  it("saves the inline diary with typed text escaped when the popover closes", async () => {
    await openTimetable();
    await click(block("PAST"));
    await click(button("Cahier de textes"));
    const title = document.querySelector<HTMLInputElement>('input[placeholder="Titre (facultatif)"]')!;
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setter.call(title, "<b>");
      title.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await click(document.querySelector<HTMLButtonElement>('[role="dialog"] button[aria-label="Fermer"]')!);
    expect(saved).toHaveLength(1);
    const request = saved[0] as { courseId: string; entries: { contents: { description: string }[] }[] };
    expect(request.courseId).toBe("PAST");
    expect(request.entries[0].contents[0].description).toContain("&lt;b>");
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });
});

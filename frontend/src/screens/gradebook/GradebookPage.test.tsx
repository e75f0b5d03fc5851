import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetListCacheForTests } from "../../core/listCache";
import { resetPlatformCacheForTests } from "../../core/platform";
import { waitFor } from "../../core/testing/pageActions";
import { settle } from "../../core/testing/render";
import { renderApp, type RenderedApp } from "../../shell/testing/renderApp";

// Whole-application renders with lazily loaded screens: slow on a busy machine.
vi.setConfig({ testTimeout: 30000 });

let view: RenderedApp | undefined;
let grades: () => Response;
const requests: string[] = [];
const puts: unknown[] = [];

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });
const page = (assignments: unknown[]) => ({
  service: { id: "S1", name: "MATHEMATIQUES", subject: { name: "MATHEMATIQUES", id: "", color: "" }, teacher: "", className: "4B", coefficient: "1" },
  assignments,
  students: [{ id: "E1", name: "ALBERT Zoé", position: 1, className: "4B" }],
  classes: [],
  defaultScale: "20",
  roundingSettings: { student: "1", class: "1" },
});

function signIn(name: string) {
  localStorage.setItem("quendel_token", "T-" + name);
  localStorage.setItem("quendel_user", JSON.stringify({ name, establishment: "Collège" }));
}

async function open(path = "/grades") {
  view = await renderApp(path);
  // The screen's code loads on first use.
  for (let i = 0; i < 100 && !view.container.querySelector("select"); i++)
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
  await settle(10);
}

const text = () => view!.container.textContent ?? "";
const classSelect = () => view!.container.querySelector("select") as HTMLSelectElement;
async function pickClass(value: string) {
  await act(async () => {
    const select = classSelect();
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value")!.set!.call(select, value);
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await settle(10);
}
function close() {
  view?.unmount();
  view = undefined;
  resetListCacheForTests();
}

beforeEach(() => {
  localStorage.clear();
  requests.length = 0;
  puts.length = 0;
  grades = () => json(page([]));
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string | URL, init?: RequestInit) => {
      const url = new URL(String(input), "http://localhost");
      requests.push(url.pathname + url.search);
      if (url.pathname === "/api/gradebook/classes")
        return json([
          { id: "C4B", name: "4B", kind: 1 },
          { id: "C3A", name: "3A", kind: 1 },
          { id: "GLAT", name: "4B Latin", kind: 2 },
        ]);
      if (url.pathname === "/api/gradebook/periods") return json([{ name: "Trimestre 1", start: "", end: "" }]);
      if (url.pathname === "/api/gradebook/services") return json([{ id: "S1", name: "MATHEMATIQUES" }]);
      if (url.pathname === "/api/gradebook/grades" && init?.method === "PUT") {
        puts.push(JSON.parse(String(init.body)));
        return new Promise<Response>(() => {}); // the server has not answered yet
      }
      if (url.pathname === "/api/gradebook/grades") return grades();
      return json({});
    }),
  );
});

afterEach(() => {
  close();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  resetPlatformCacheForTests();
});

describe("gradebook screen", () => {
  it("remembers the picked class for each account", async () => {
    signIn("DUPONT Jean");
    await open();
    expect(classSelect().value).toBe("C4B");
    expect([...classSelect().querySelectorAll("optgroup")].map((g) => g.label)).toEqual(["Classes", "Groupes"]);
    await pickClass("C3A");
    // The period was not picked: only the class is remembered.
    expect(JSON.parse(localStorage.getItem("quendel_selection_DUPONT Jean|Collège")!)).toEqual({ classId: "C3A", className: "3A" });
    close();

    signIn("MARTIN Claire");
    await open();
    expect(classSelect().value).toBe("C4B");
    close();

    signIn("DUPONT Jean");
    await open();
    expect(classSelect().value).toBe("C3A");
    expect(view!.path()).toBe("/grades");
  });

  it("says so when the selection has no assessment", async () => {
    signIn("DUPONT Jean");
    await open();
    expect(text()).toContain("Aucune note pour cette sélection.");
    expect(view!.container.querySelector("table")).toBeNull();
  });

  it("shows a failed read in the error panel and reads again on Réessayer", async () => {
    signIn("DUPONT Jean");
    grades = () => json({ error: "Service momentanément indisponible" }, 500);
    await open();
    expect(text()).toContain("Service momentanément indisponible");
    const retry = [...view!.container.querySelectorAll("button")].find((b) => b.textContent === "Réessayer")!;
    expect(retry).toBeTruthy();

    grades = () =>
      json(page([{ id: "D1", date: "10/09/2026", name: "Fractions", scale: "20", coefficient: "2", isLocked: false, periodNames: [], grades: [{ studentId: "E1", studentName: "ALBERT Zoé", value: "|1", notInClass: false }] }]));
    const before = requests.filter((r) => r.startsWith("/api/gradebook/grades")).length;
    await act(async () => retry.click());
    await settle(10);
    expect(requests.filter((r) => r.startsWith("/api/gradebook/grades")).length).toBe(before + 1);
    expect(view!.container.querySelector("[aria-label=Absent]")?.textContent).toBe("Abs");
    expect(text()).toContain("Moyenne de classe");
  });
});

describe("grade entry of the browser build", () => {
  it("shows a typed absence at once and sends its code", async () => {
    signIn("DUPONT Jean");
    grades = () =>
      json(page([{ id: "D1", date: "10/09/2026", name: "Fractions", scale: "20", coefficient: "2", isLocked: false, periodNames: [], grades: [{ studentId: "E1", studentName: "ALBERT Zoé", value: "12,5", notInClass: false }] }]));
    await open();
    // On a loaded machine the table (and whether this build may write) can settle after the first
    // look: press the cell until its field opens.
    const field = await waitFor("the grade field", () => {
      const open = view!.container.querySelector("input[aria-label=Note]") as HTMLInputElement | null;
      if (!open) (view!.container.querySelector("tbody td") as HTMLElement | null)?.click();
      return open;
    });
    expect(field.value).toBe("12,5");
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, " abs ");
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    await settle(3);
    expect(puts).toEqual([{ devoirId: "D1", studentId: "E1", studentName: "ALBERT Zoé", value: "|1" }]);
    expect(view!.container.querySelector("[aria-label=Absent]")?.textContent).toBe("Abs");
    expect(view!.container.querySelector("input[aria-label=Note]")).toBeNull();
  });
});

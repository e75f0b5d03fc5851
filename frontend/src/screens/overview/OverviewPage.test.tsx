import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { renderApp, type RenderedApp } from "../../shell/testing/renderApp";
import { signedInTeacherAt } from "../../core/testing/signedIn";

// Browser build against a stubbed companion service, on Monday 5 January 2026 at 10:15.
const lesson = (id: string, start: string, end: string, canceled = false) => ({
  is: "lesson",
  id,
  startDate: `05/01/2026 ${start}`,
  endDate: `05/01/2026 ${end}`,
  kind: 0,
  canceled,
  exempted: false,
  test: false,
  subject: { id: "M", name: `MATHS ${id}` },
  teacherNames: [],
  personalNames: [],
  classrooms: ["S101"],
  groupNames: ["4B"],
});
const pending = (n: number) =>
  Array.from({ length: n }, (_, i) => ({
    id: `P${i}`,
    startDate: `0${i + 1}/01/2026 08:00`,
    time: `0${8 + i}:00 - 0${8 + i}:55`,
    subject: "PHYSIQUE",
    className: "4B1",
  }));

let view: RenderedApp | undefined;
let replies: Record<string, unknown>;

beforeEach(() => {
  signedInTeacherAt(new Date(2026, 0, 5, 10, 15));
  replies = {
    "/api/timetable": {
      classes: [lesson("A", "08:00", "10:00"), lesson("B", "10:00", "11:00", true), lesson("C", "11:00", "12:00")],
    },
    "/api/discussions": { items: [{ participantsMessageID: "D1", subject: "Sortie au musée", date: "02/01/2026 09:00", numberOfMessagesUnread: 2 }] },
    "/api/attendance/pending": { pendingAttendance: pending(5), pendingCahier: [] },
  };
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string | URL) => {
      const url = new URL(String(input), "http://localhost");
      return new Response(JSON.stringify(replies[url.pathname] ?? []));
    }),
  );
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function openOverview() {
  view = await renderApp("/apercu");
  for (let i = 0; i < 200 && !view.container.textContent?.includes("Lundi 5 janvier"); i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
  }
  return view.container.textContent ?? "";
}

describe("overview", { timeout: 20000 }, () => {
  it("at 10:15 heads with the 11:00 lesson, the canceled one struck through", async () => {
    const text = await openOverview();
    expect(text).toContain("Prochain cours");
    expect(text).toContain("MATHS C");
    expect(text).toContain("11:00 - 12:00");
    expect(text).toContain("Lundi 5 janvier");
    const struck = [...view!.container.querySelectorAll(".line-through")].map((e) => e.textContent);
    expect(struck.some((t) => t?.includes("MATHS B"))).toBe(true);
  });

  it("shows three of five pending roll calls and the others as a count", async () => {
    const text = await openOverview();
    expect(text).toContain("Appels non faits (5)");
    expect(text).toContain("Jeu. 1 - 08:00 - 08:55");
    expect(text).toContain("+2 autres");
    expect(text).not.toContain("11:00 - 11:55");
    expect(text).toContain("Tous les cahiers sont remplis");
    expect(text).toContain("Sortie au musée");
    expect(text).toContain("02/01");
  });

  it("counts discussions with unread messages on the card, and unread messages on the navigation's badge", async () => {
    replies["/api/discussions"] = {
      items: [
        { participantsMessageID: "D1", subject: "Sortie au musée", date: "02/01/2026 09:00", numberOfMessagesUnread: 3 },
        { participantsMessageID: "D2", subject: "Conseil de classe", date: "03/01/2026 09:00", numberOfMessagesUnread: 1 },
        { participantsMessageID: "D3", subject: "Réunion", date: "04/01/2026 09:00", numberOfMessagesUnread: 0 },
      ],
    };
    await openOverview();
    for (let i = 0; i < 100 && !document.querySelector('[aria-label="4 non lus"]'); i++) {
      await act(async () => {
        await new Promise((resolve) => setTimeout(resolve, 50));
      });
    }
    expect(view!.container.querySelector('[aria-label="2 discussions non lues"]')?.textContent).toBe("2");
    expect(document.querySelector('[aria-label="4 non lus"]')?.textContent).toBe("4");
  });

  it("says when the timetable cannot be read", async () => {
    replies["/api/timetable"] = undefined;
    vi.stubGlobal(
      "fetch",
      vi.fn(async (input: string | URL) => {
        const url = new URL(String(input), "http://localhost");
        if (url.pathname === "/api/timetable") return new Response('{"error":"Serveur indisponible"}', { status: 500 });
        return new Response(JSON.stringify(replies[url.pathname] ?? []));
      }),
    );
    view = await renderApp("/apercu");
    for (let i = 0; i < 200 && !view.container.textContent?.includes("Impossible de charger"); i++) {
      await act(async () => {
        await new Promise((resolve) => setTimeout(resolve, 50));
      });
    }
    const text = view.container.textContent ?? "";
    expect(text).toContain("Impossible de charger l'emploi du temps");
    expect(text).toContain("Aucun cours aujourd'hui");
  });
});

import { act, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import * as account from "../../core/account";
import * as dataAccess from "../../core/dataAccess";
import { render, type Rendered } from "../../core/testing/render";
import { REPORT_CARD_DELAY_MS, useReportCard } from "./useReportCard";

let view: Rendered | undefined;
afterEach(() => {
  view?.unmount();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("report card reads", () => {
  it("reads only the student where the teacher stops, after the pause", async () => {
    vi.useFakeTimers();
    const logs: string[] = [];
    vi.spyOn(console, "log").mockImplementation((...args) => void logs.push(args.join(" ")));
    vi.spyOn(account, "useAccountId").mockReturnValue("p1");
    const fetchBulletin = vi.fn(async (student: string) => ({ overallAssessments: [], subjects: [], url: "u", student }));
    vi.spyOn(dataAccess, "useDataAccess").mockReturnValue({ fetchBulletin } as unknown as dataAccess.DataAccess);

    let shown: unknown = null;
    let choose!: (name: string) => void;
    function Probe() {
      const [student, setStudent] = useState("A");
      choose = setStudent;
      shown = useReportCard(student, "C5C", "Trimestre 1").card;
      return null;
    }
    view = render(<Probe />);
    for (const name of ["B", "C", "D", "E"]) {
      await act(async () => vi.advanceTimersByTime(100));
      act(() => choose(name)); // "Élève suivant", 100 ms apart
    }
    await act(async () => vi.advanceTimersByTime(REPORT_CARD_DELAY_MS));
    await act(async () => {});
    expect(fetchBulletin.mock.calls.map((c) => c[0])).toEqual(["E"]);
    expect(shown).toMatchObject({ student: "E" });
    expect(logs.filter((l) => l.startsWith("[Bulletin] cancelled: "))).toEqual(["A", "B", "C", "D"].map((n) => "[Bulletin] cancelled: " + n));
    expect(logs.some((l) => /^\[Bulletin\] fetch done: E \(\d+ms\) cancelled=false$/.test(l))).toBe(true);
  });
});

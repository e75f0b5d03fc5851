import { describe, expect, it, vi } from "vitest";
import type { AuthedCalls } from "../../core/api";
import {
  assessmentPayload,
  deletionPayload,
  formDate,
  gradebookWrites,
  normaliseFormNumber,
  writeSettings,
  type AssessmentFields,
} from "./assessmentWrites";
import { encodeGradeEntry, specialGrade } from "../../core/grades";

const page = {
  service: { id: "7#S1", name: "MATHEMATIQUES", coefficient: "" },
  classes: [{ periods: [{ id: "T1", name: "Trimestre 1", kind: 2 }, { id: "T2", name: "Trimestre 2" }] }],
};
const settings = writeSettings(page, "1#C4B", "trimestre 2")!;
const fields: AssessmentFields = {
  date: "2026-12-14",
  publicationDate: "2026-12-15",
  name: "Interrogation écrite",
  scale: "20",
  coefficient: "0.5",
  isBonus: true,
  isLocked: false,
  rameneSur20: true,
  avecRemarques: false,
};

describe("grade entry encoding and the special codes", () => {
  it.each([
    [" ABS ", "|1"],
    ["Absent", "|1"],
    ["disp", "|2"],
    ["nn", "|3"],
    ["Non noté", "|3"],
    ["NR", "|5"],
    ["n.rdu", "|5"],
    ["12.5", "12,5"],
    ["12.5.1", "12,5.1"],
    ["", ""],
  ])("%j is sent as %j", (typed, sent) => expect(encodeGradeEntry(typed)).toBe(sent));

  it.each([
    ["abs", "Abs", "absent"],
    ["nn", "N.Not", "notGraded"],
    ["nr", "N.Rdu", "notReturned"],
  ])("typing %j stores the code that displays as %j", (typed, label, kind) => {
    expect(specialGrade(encodeGradeEntry(typed))).toBe(kind);
    expect(specialGrade(label)).toBe(kind);
  });
  it("has no special reading for numbers", () => expect(specialGrade("12,5")).toBeNull());
});

describe("assessment form payload", () => {
  it.each([
    ["20", "20,00"],
    ["0.5", "0,50"],
    ["15", "15,00"],
    ["12,5", "12,50"],
    ["abc", "abc"],
    ["", ""],
  ])("normalises %j to %j", (typed, sent) => expect(normaliseFormNumber(typed)).toBe(sent));

  it("takes the period by name (any case), else the first, and the service from the page", () => {
    expect(settings).toEqual({
      classId: "1#C4B",
      period: { id: "T2", kind: 2, name: "Trimestre 2" },
      service: { id: "7#S1", name: "MATHEMATIQUES", coefficient: "1,00" },
    });
    expect(writeSettings(page, "1#C4B", "Année")!.period.id).toBe("T1");
    expect(writeSettings({ classes: page.classes }, "1#C4B", "Trimestre 1")).toBeNull();
    expect(writeSettings(null, "1#C4B", undefined)).toBeNull();
  });

  it("lists its members in order with normalised numbers", () => {
    const payload = assessmentPayload(settings, fields);
    expect(Object.keys(payload)).toEqual([
      "classId", "serviceId", "serviceName", "serviceCoefficient", "periodId", "periodG", "periodName",
      "date", "publicationDate", "name", "scale", "coefficient", "isBonus", "isLocked", "rameneSur20",
      "avecRemarques",
    ]);
    expect(payload).toMatchObject({ scale: "20,00", coefficient: "0,50", periodG: 2, isBonus: true });
  });

  it("builds a deletion from the assessment as it is", () => {
    const payload = deletionPayload(settings, { id: "8#D1", date: "14/12/2026", name: "Fractions", scale: "10", coefficient: "2" });
    expect(payload).toMatchObject({
      date: "14/12/2026",
      publicationDate: "14/12/2026",
      name: "Fractions",
      scale: "10",
      coefficient: "2",
      isBonus: false,
      avecRemarques: false,
    });
    expect(deletionPayload(settings, { date: "14/12/2026", publicationDate: "2026-12-20T00:00" }).publicationDate).toBe(
      "2026-12-20",
    );
  });

  it.each([
    ["5/9/2026", "2026-09-05"],
    ["14/12/2026", "2026-12-14"],
    ["2026-12-14T08:00", "2026-12-14"],
    ["demain", ""],
    [undefined, ""],
  ])("editor date of %j is %j", (text, field) => expect(formDate(text)).toBe(field));
});

describe("companion writes", () => {
  it("sends each write with its method, address and body", async () => {
    const api = { fetchApi: vi.fn(), postApi: vi.fn(async () => ({})), callApi: vi.fn(async () => ({})) };
    const writes = gradebookWrites(api as unknown as AuthedCalls);
    await writes.createAssessment(settings, fields);
    await writes.updateAssessment("8#D 1", settings, fields);
    await writes.deleteAssessment(settings, { id: "8#D1", date: "14/12/2026", name: "x", scale: "20", coefficient: "1" });
    await writes.enterGrade("8#D1", "4#E01", "ALBERT Zoé", " abs ");

    expect(api.postApi).toHaveBeenCalledWith("/api/gradebook/devoirs", assessmentPayload(settings, fields));
    const calls = api.callApi.mock.calls as unknown as [string, RequestInit][];
    expect(calls.map(([path, init]) => [init.method, path])).toEqual([
      ["PATCH", "/api/gradebook/devoirs/8%23D%201"],
      ["DELETE", "/api/gradebook/devoirs/8%23D1"],
      ["PUT", "/api/gradebook/grades"],
    ]);
    expect(JSON.parse(calls[2][1].body as string)).toEqual({
      devoirId: "8#D1",
      studentId: "4#E01",
      studentName: "ALBERT Zoé",
      value: "|1",
    });
    expect(calls[0][1].headers).toEqual({ "Content-Type": "application/json" });
  });
});

import { describe, expect, it } from "vitest";
import { csvField, csvFileName, csvGrade, gradebookCsv } from "./csv";
import { footerAverage, gradeTable } from "./table";
import type { GradePage } from "../../core/records";

// Only the members the table reads.
const page = {
  service: { id: "7#S", name: "MATHEMATIQUES" },
  classes: [],
  students: [
    { id: "E2", name: "Émile ZOLA" },
    { id: "E1", name: 'DUPONT "Jo"; Jean' },
    { id: "E3", name: "=HYPERLINK(1)" },
  ],
  assignments: [
    {
      id: "D1",
      date: "10/09/2026",
      name: "Fractions; partie 1",
      scale: "20",
      coefficient: "2",
      grades: [
        { studentId: "E1", studentName: "", value: "12,5" },
        { studentId: "E2", studentName: "", value: "|1" },
        { studentId: "E3", studentName: "", value: "|5", notInClass: false },
      ],
    },
    {
      id: "D2",
      date: "20/09/2026",
      name: "",
      scale: "10",
      coefficient: "0,5",
      grades: [
        { studentId: "E1", studentName: "", value: "|3" },
        { studentId: "E2", studentName: "", value: "7" },
        { studentId: "E3", studentName: "", value: "9", notInClass: true },
      ],
    },
  ],
} as unknown as GradePage;

describe("gradebook table", () => {
  it("sorts students by name in French order and averages each column's numbers", () => {
    const t = gradeTable(page);
    expect(t.students.map((s) => s.id)).toEqual(["E3", "E1", "E2"]);
    expect(t.columns.map((c) => [c.avg, c.lo, c.hi])).toEqual([
      [12.5, 12.5, 12.5],
      [8, 7, 9],
    ]);
  });

  it.each([
    [12.333, "12.3"],
    [8, "8.0"],
    [null, "-"],
  ])("writes the footer average %j as %j", (avg, text) => expect(footerAverage(avg)).toBe(text));
});

describe("CSV export", () => {
  it("writes BOM, separator, decimal commas, French labels and the class averages", () => {
    const csv = gradebookCsv(gradeTable(page));
    expect(csv.startsWith("\uFEFF")).toBe(true);
    expect(csv.slice(1).split("\r\n")).toEqual([
      'Élève;"Fractions; partie 1";—',
      "Date;10/09/2026;20/09/2026",
      "Barème;20;10",
      "Coefficient;2;0,5",
      "'=HYPERLINK(1);Non rendu;",
      '"DUPONT ""Jo""; Jean";12,5;Non noté',
      "Émile ZOLA;Absent;7",
      "Moyenne de classe;12,5;8,0",
      "",
    ]);
  });

  it.each([
    ["plain", "plain"],
    ["a;b", '"a;b"'],
    ['say "hi"', '"say ""hi"""'],
    ["two\nlines", '"two\nlines"'],
    ["+33 6", "'+33 6"],
    ["@cmd", "'@cmd"],
  ])("quotes the field %j as %j", (text, field) => expect(csvField(text)).toBe(field));

  it("keeps a negative number a number", () => expect(csvField("-2", true)).toBe("-2"));

  it.each([
    ["12.5", "12,5"],
    ["|2", "Dispensé"],
    ["Abs", "Absent"],
    ["-", ""],
    ["", ""],
  ])("writes the grade %j as %j", (value, cell) => expect(csvGrade(value)[0]).toBe(cell));

  it("names the file after the selection without path characters", () => {
    expect(csvFileName("5C", "MATHEMATIQUES", "Trimestre 1")).toBe("Notes 5C MATHEMATIQUES Trimestre 1.csv");
    expect(csvFileName("4B/4C", "SVT: TP", undefined)).toBe("Notes 4B-4C SVT- TP.csv");
  });
});

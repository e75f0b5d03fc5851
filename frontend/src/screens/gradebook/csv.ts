/**
 * The gradebook as a CSV file that a French spreadsheet opens as it is: UTF-8 with a byte order
 * mark, ";" between fields, decimal commas, special grades written as their French labels.
 */
import { SPECIAL_GRADE_LABEL, gradeNumber, oneDecimalComma, specialGrade } from "../../core/grades";
import type { GradeTable } from "./table";

const BOM = "\uFEFF";

/**
 * One field: numbers as they are; text quoted when it holds ";", a quote or a line break, and
 * text that a spreadsheet would take for a formula (= + - @ first) kept as text by a leading
 * apostrophe, so that a name coming from the server can never run as a formula.
 */
export function csvField(text: string, isNumber = false): string {
  let t = text;
  if (!isNumber && /^[=+\-@\t\r]/.test(t)) t = "'" + t;
  return /[;"\r\n]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
}

/** A grade as the spreadsheet should read it: a decimal-comma number, a French label, or empty. */
export function csvGrade(value: string | undefined, notInClass = false): [string, boolean] {
  if (notInClass) return ["", false];
  const v = (value ?? "").trim();
  const special = specialGrade(v);
  if (special) return [SPECIAL_GRADE_LABEL[special].long, false];
  const n = gradeNumber(v);
  if (n !== null && /^[+-]?[\d.,]+$/.test(v)) return [String(n).replace(".", ","), true];
  return [v === "-" ? "" : v, false];
}

/** The CSV text of the shown table, with its byte order mark and CRLF line ends. */
export function gradebookCsv(table: GradeTable): string {
  const rows: [string, boolean][][] = [];
  const text = (t: string): [string, boolean] => [t, false];
  const columns = table.columns;
  rows.push([text("Élève"), ...columns.map((c) => text(c.assessment.name || "—"))]);
  rows.push([text("Date"), ...columns.map((c) => text(c.assessment.date ?? ""))]);
  rows.push([text("Barème"), ...columns.map((c) => csvGrade(c.assessment.scale))]);
  rows.push([text("Coefficient"), ...columns.map((c) => csvGrade(c.assessment.coefficient))]);
  for (const s of table.students) {
    rows.push([
      text(s.name),
      ...columns.map((c) => {
        const g = c.byStudent.get(s.id);
        return csvGrade(g?.value, g?.notInClass);
      }),
    ]);
  }
  rows.push([
    text("Moyenne de classe"),
    ...columns.map((c): [string, boolean] => (c.avg === null ? ["", false] : [oneDecimalComma(c.avg), true])),
  ]);
  return BOM + rows.map((r) => r.map(([t, n]) => csvField(t, n)).join(";")).join("\r\n") + "\r\n";
}

/** File name offered for the export: "Notes 5C MATHEMATIQUES Trimestre 1.csv", without characters a file name cannot hold. */
export function csvFileName(className: string, serviceName: string, period: string | undefined): string {
  const base = ["Notes", className, serviceName, period].filter(Boolean).join(" ");
  return base.replace(/[\\/:*?"<>|\u0000-\u001f]+/g, "-").trim() + ".csv";
}

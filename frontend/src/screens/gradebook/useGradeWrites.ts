/**
 * Writing in the gradebook (browser build only): grade entry in the table, shown at once and
 * sent to the companion service (a failed write reloads the page, so the server's value comes
 * back), and the assessment editor and menu. On the desktop the gradebook is read-only.
 */
import { useCallback, useMemo, useState } from "react";
import { encodeGradeEntry } from "../../core/grades";
import type { AssessmentRecord, GradePage, GradePageStudent } from "../../core/records";
import { useApi } from "../../core/useApi";
import { gradebookWrites, writeSettings, type AssessmentFields } from "./assessmentWrites";
import { cellKey, type TableEditing } from "./GradeTable";
import type { Column } from "./table";

/** The grade page with one student's grade on one assessment replaced (or added). */
export function withGrade(page: GradePage, assessmentId: string, student: GradePageStudent, value: string): GradePage {
  return {
    ...page,
    assignments: page.assignments.map((a) => {
      if (a.id !== assessmentId) return a;
      const has = a.grades.some((g) => g.studentId === student.id);
      const grades = has
        ? a.grades.map((g) => (g.studentId === student.id ? { ...g, value } : g))
        : [...a.grades, { studentId: student.id, studentName: student.name, value, notInClass: false }];
      return { ...a, grades };
    }),
  };
}

export function useGradeWrites({
  enabled,
  page,
  classId,
  period,
  setPage,
  reload,
}: {
  enabled: boolean;
  page: GradePage | undefined;
  classId: string | undefined;
  period: string | undefined;
  setPage: (update: (p: GradePage) => GradePage) => void;
  reload: () => void;
}) {
  const api = useApi();
  const writes = useMemo(() => gradebookWrites(api), [api]);
  const settings = useMemo(
    () => (enabled && page && classId ? writeSettings(page, classId, period) : null),
    [enabled, page, classId, period],
  );
  const [editing, setEditing] = useState<TableEditing["editing"]>(null);
  const [saving, setSaving] = useState<ReadonlySet<string>>(new Set());
  const [editor, setEditor] = useState<{ assessment: AssessmentRecord | null } | null>(null);
  const [menu, setMenu] = useState<{ column: Column; anchor: HTMLElement } | null>(null);

  const students = useMemo(() => new Map((page?.students ?? []).map((s) => [s.id, s])), [page]);
  const onCommit = useCallback(
    (typed: string) => {
      const cell = editing;
      setEditing(null);
      // Nothing changed: nothing to send.
      if (!cell || typed.trim() === cell.text.trim()) return;
      const student = students.get(cell.studentId) ?? { id: cell.studentId, name: "", position: 0, className: "" };
      const value = encodeGradeEntry(typed);
      const key = cellKey(cell.assessmentId, cell.studentId);
      setSaving((s) => new Set(s).add(key));
      setPage((p) => withGrade(p, cell.assessmentId, student, value));
      writes
        .enterGrade(cell.assessmentId, cell.studentId, student.name, typed)
        .catch(() => reload())
        .finally(() =>
          setSaving((s) => {
            const next = new Set(s);
            next.delete(key);
            return next;
          }),
        );
    },
    [editing, students, setPage, writes, reload],
  );

  const tableEditing: TableEditing | undefined = useMemo(
    () =>
      enabled
        ? {
            editing,
            saving,
            onStartEdit: (column, student) => {
              const grade = column.byStudent.get(student.id);
              if (grade?.notInClass || !column.assessment.id) return;
              if (editing?.assessmentId === column.assessment.id && editing.studentId === student.id) return;
              const value = grade?.value ?? "";
              setEditing({ assessmentId: column.assessment.id, studentId: student.id, text: value === "-" ? "" : value });
            },
            onCommit,
            onCancel: () => setEditing(null),
            onHeaderMenu: settings ? (column, anchor) => setMenu({ column, anchor }) : null,
          }
        : undefined,
    [enabled, editing, saving, onCommit, settings],
  );

  const save = async (fields: AssessmentFields) => {
    if (!settings || !editor) return;
    if (editor.assessment) await writes.updateAssessment(editor.assessment.id, settings, fields);
    else await writes.createAssessment(settings, fields);
    reload();
    setEditor(null);
  };
  const remove = async (assessment: AssessmentRecord) => {
    if (!settings) return;
    await writes.deleteAssessment(settings, assessment);
    reload();
    setEditor(null);
    setMenu(null);
  };

  return { settings, tableEditing, editor, setEditor, menu, setMenu, save, remove };
}

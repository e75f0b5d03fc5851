/**
 * The gradebook, route /grades: class, period and service pickers, then one row per student
 * and one column per assessment with the class averages below. Read-only on the desktop (each
 * column has its statistics); the browser build also writes assessments and grades. "Exporter
 * (CSV)" saves the shown table for a spreadsheet.
 */
import { useCallback, useMemo, useState } from "react";
import { useDataAccess } from "../../core/dataAccess";
import { saveTextFile } from "../../core/exports";
import type { GradePageStudent } from "../../core/records";
import { useToast } from "../../core/toast";
import { useStatisticsDialogs } from "../../ui/appDialogs";
import { ClassSelect, PeriodSelect } from "../../ui/ClassPeriodPickers";
import { EntityLink } from "../../ui/EntityMenu";
import { ErrorPanel } from "../../ui/ErrorPanel";
import { LoadingIndicator } from "../../ui/LoadingIndicator";
import { AssessmentEditor } from "./AssessmentEditor";
import { AssessmentMenu } from "./AssessmentMenu";
import { csvFileName, gradebookCsv } from "./csv";
import { GradeTable } from "./GradeTable";
import { gradeTable, type Column } from "./table";
import { useGradebook } from "./useGradebook";
import { useGradeWrites } from "./useGradeWrites";

const SELECT =
  "h-9 rounded-lg border border-slate-300 bg-white px-2 text-sm text-slate-800 shadow-sm focus:border-indigo-500 focus:ring-2 focus:ring-indigo-200 disabled:opacity-60";

export function GradebookPage() {
  const g = useGradebook();
  const data = useDataAccess();
  const { openAssignmentStats } = useStatisticsDialogs();
  const { showError, showSuccess } = useToast();
  const [exporting, setExporting] = useState(false);
  const w = useGradeWrites({
    enabled: !data.native,
    page: g.page,
    classId: g.classId,
    period: g.period,
    setPage: g.setPage,
    reload: g.reloadGrades,
  });

  // Drawn once per grade page: scrolling and hovering never recompute it.
  const table = useMemo(() => (g.page ? gradeTable(g.page) : null), [g.page]);
  const anyLoading = g.classesLoading || g.servicesLoading || g.gradesLoading;

  const { className, classId } = g;
  const renderStudent = useCallback(
    (s: GradePageStudent) => <EntityLink entity={{ name: s.name, kind: "student", className, classId }} />,
    [className, classId],
  );
  const onStats = useCallback(
    (c: Column) =>
      openAssignmentStats({
        assignmentName: c.assessment.name,
        assignmentDate: c.assessment.date,
        scale: c.assessment.scale,
        coefficient: c.assessment.coefficient,
        grades: c.assessment.grades.map(({ studentId, studentName, value }) => ({ studentId, studentName, value })),
      }),
    [openAssignmentStats],
  );

  const exportCsv = async () => {
    if (!table) return;
    setExporting(true);
    try {
      const name = csvFileName(className ?? "", g.service ?? "", g.period);
      if (await saveTextFile(name, gradebookCsv(table), "text/csv;charset=utf-8", data.native))
        showSuccess("Notes exportées : " + name);
    } catch (e) {
      showError(e);
    } finally {
      setExporting(false);
    }
  };

  let body;
  if (anyLoading && !table) body = <LoadingIndicator text="Chargement des notes..." />;
  else if (g.error) body = <ErrorPanel error={g.error} onRetry={g.retry} />;
  else if (!table || table.columns.length === 0)
    body = (
      <p className="py-16 text-center text-slate-500">
        {g.classId ? "Aucune note pour cette sélection." : "Sélectionnez une classe pour afficher les notes."}
      </p>
    );
  else body = <GradeTable table={table} renderStudent={renderStudent} onStats={onStats} editing={w.tableEditing} />;

  return (
    <div className="flex h-full min-h-0 flex-col gap-3 p-3 sm:p-4">
      <h1 className="sr-only">Notes</h1>
      <div className="flex flex-wrap items-center gap-2">
        <ClassSelect classes={g.classes} value={g.classId} onChange={g.chooseClass} disabled={g.classesLoading} />
        <PeriodSelect periods={g.periods} value={g.period} onChange={g.choosePeriod} disabled={g.classesLoading} />
        {g.services.length > 1 && (
          <label className="flex items-center">
            <span className="sr-only">Service</span>
            <select className={SELECT} value={g.service ?? ""} disabled={anyLoading} onChange={(e) => g.chooseService(e.target.value)}>
              {g.services.map((s) => (
                <option key={s.id || s.name} value={s.name}>
                  {s.name}
                </option>
              ))}
            </select>
          </label>
        )}
        {!data.native && g.classId && g.service && (
          <button
            type="button"
            title="Créer un devoir"
            aria-label="Créer un devoir"
            disabled={anyLoading || !w.settings}
            onClick={() => w.setEditor({ assessment: null })}
            className="h-9 rounded-lg bg-indigo-600 px-3 text-sm font-semibold text-white shadow-sm hover:bg-indigo-700 disabled:cursor-not-allowed disabled:opacity-50"
          >
            +<span className="hidden sm:inline"> Créer un devoir</span>
          </button>
        )}
        <button
          type="button"
          onClick={exportCsv}
          disabled={!table || table.columns.length === 0 || exporting}
          className="ml-auto h-9 rounded-lg border border-slate-300 bg-white px-3 text-sm font-semibold text-slate-700 shadow-sm hover:bg-slate-50 disabled:cursor-not-allowed disabled:opacity-50"
        >
          Exporter (CSV)
        </button>
      </div>
      {body}
      {w.menu && (
        <AssessmentMenu
          anchor={w.menu.anchor}
          onEdit={() => {
            w.setEditor({ assessment: w.menu!.column.assessment });
            w.setMenu(null);
          }}
          onStats={() => {
            onStats(w.menu!.column);
            w.setMenu(null);
          }}
          onDelete={() => w.remove(w.menu!.column.assessment)}
          onClose={() => w.setMenu(null)}
        />
      )}
      {w.editor && w.settings && (
        <AssessmentEditor
          assessment={w.editor.assessment}
          settings={w.settings}
          onSave={w.save}
          onDelete={() => w.remove(w.editor!.assessment!)}
          onClose={() => w.setEditor(null)}
        />
      )}
    </div>
  );
}

/**
 * The gradebook table: one row per student (sorted by name), one column per assessment, the
 * class averages in a footer. The first column, the header and the footer stay in view while
 * the region scrolls. The table is drawn once per grade page (and per edit in the browser
 * build): scrolling re-renders nothing.
 */
import { memo, useEffect, useRef, type ReactNode } from "react";
import type { GradePageStudent } from "../../core/records";
import { GradeValue, NotInClass } from "./GradeCell";
import { footerAverage, scaleLine, type Column, type GradeTable as Table } from "./table";

export interface CellKey {
  assessmentId: string;
  studentId: string;
}
export const cellKey = (assessmentId: string, studentId: string) => assessmentId + "\u0000" + studentId;

/** Writing in the table (browser build only). */
export interface TableEditing {
  editing: (CellKey & { text: string }) | null;
  saving: ReadonlySet<string>;
  onStartEdit(column: Column, student: GradePageStudent): void;
  onCommit(text: string): void;
  onCancel(): void;
  /** The assessment menu opens from the whole header; null when writing is not possible. */
  onHeaderMenu: ((column: Column, anchor: HTMLElement) => void) | null;
}

export interface GradeTableProps {
  table: Table;
  renderStudent: (student: GradePageStudent) => ReactNode;
  onStats: (column: Column) => void;
  editing?: TableEditing;
}

function EditField({ initial, onCommit, onCancel }: { initial: string; onCommit(t: string): void; onCancel(): void }) {
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const commit = () => {
    if (done.current) return;
    done.current = true;
    onCommit(ref.current?.value ?? "");
  };
  return (
    <input
      ref={ref}
      defaultValue={initial}
      aria-label="Note"
      className="w-14 rounded border border-indigo-400 px-1 py-0.5 text-center text-sm focus:outline-none focus:ring-2 focus:ring-indigo-300"
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") commit();
        if (e.key === "Escape") {
          done.current = true;
          e.stopPropagation();
          onCancel();
        }
      }}
    />
  );
}

const Row = memo(function Row({
  student,
  index,
  columns,
  renderStudent,
  editing,
  editingHere,
}: {
  student: GradePageStudent;
  index: number;
  columns: Column[];
  renderStudent: (student: GradePageStudent) => ReactNode;
  editing?: TableEditing;
  /** The text being edited in this row, with its assessment; undefined when none (keeps other rows from re-rendering). */
  editingHere?: CellKey & { text: string };
}) {
  const tint = index % 2 ? "bg-slate-50" : "bg-white";
  return (
    <tr className={tint}>
      <th scope="row" className={`sticky left-0 z-10 whitespace-nowrap border-r border-slate-200 px-3 py-1.5 text-left font-medium ${tint}`}>
        {renderStudent(student)}
      </th>
      {columns.map((c, ci) => {
        const grade = c.byStudent.get(student.id);
        const value = grade?.value ?? "";
        const id = c.assessment.id;
        if (grade?.notInClass)
          return (
            <td key={ci} className="px-2 py-1.5 text-center">
              <NotInClass />
            </td>
          );
        if (editingHere && editingHere.assessmentId === id)
          return (
            <td key={ci} className="px-1 py-1 text-center">
              <EditField initial={editingHere.text} onCommit={editing!.onCommit} onCancel={editing!.onCancel} />
            </td>
          );
        const saving = editing?.saving.has(cellKey(id, student.id));
        const canEdit = editing && id && !saving;
        return (
          <td
            key={ci}
            className={`px-2 py-1.5 text-center ${canEdit ? "cursor-text hover:bg-indigo-50" : ""}`}
            onClick={canEdit ? () => editing.onStartEdit(c, student) : undefined}
          >
            <GradeValue value={value} column={c} />
            {saving && (
              <span className="ml-1 inline-block h-3 w-3 animate-spin rounded-full border-2 border-slate-300 border-t-indigo-600 align-middle" aria-label="Enregistrement" />
            )}
          </td>
        );
      })}
    </tr>
  );
});

function HeaderCell({ column, onStats, onMenu }: { column: Column; onStats: (c: Column) => void; onMenu: TableEditing["onHeaderMenu"] }) {
  const a = column.assessment;
  const lines = (
    <>
      <span className="block max-w-[9rem] truncate font-semibold text-slate-800" title={a.name || "—"}>
        {a.name || "—"}
      </span>
      <span className="block text-xs font-normal text-slate-600">{a.date}</span>
      <span className="block text-xs font-normal text-slate-600">{scaleLine(a)}</span>
    </>
  );
  return (
    <th scope="col" className="sticky top-0 z-20 border-b border-slate-200 bg-slate-100 px-2 py-1.5 text-center align-top">
      {onMenu ? (
        <button type="button" className="w-full rounded-md px-1 hover:bg-slate-200" aria-haspopup="menu" onClick={(e) => onMenu(column, e.currentTarget)}>
          {lines}
        </button>
      ) : (
        <div className="flex flex-col items-center">
          {lines}
          <button
            type="button"
            onClick={() => onStats(column)}
            title={`Statistiques de ${a.name || "ce devoir"}`}
            className="mt-1 rounded-md bg-indigo-50 px-2 py-0.5 text-[11px] font-semibold text-indigo-700 hover:bg-indigo-100"
          >
            {/* The spoken name starts with the visible word. */}
            Stats<span className="sr-only"> de {a.name || "ce devoir"}</span>
          </button>
        </div>
      )}
    </th>
  );
}

export const GradeTable = memo(function GradeTable({ table, renderStudent, onStats, editing }: GradeTableProps) {
  const { students, columns } = table;
  return (
    <div className="relative min-h-0 flex-1">
      <div
        tabIndex={0}
        role="region"
        aria-label="Tableau des notes (défilement horizontal)"
        className="h-full overflow-auto rounded-xl border border-slate-200 bg-white focus:outline-none focus-visible:ring-2 focus-visible:ring-indigo-400"
      >
        <table className="min-w-[500px] border-separate border-spacing-0 text-sm">
          <thead>
            <tr>
              <th scope="col" className="sticky left-0 top-0 z-30 border-b border-r border-slate-200 bg-slate-100 px-3 py-1.5 text-left font-semibold text-slate-700">
                Élève
              </th>
              {columns.map((c, ci) => (
                <HeaderCell key={ci} column={c} onStats={onStats} onMenu={editing?.onHeaderMenu ?? null} />
              ))}
            </tr>
          </thead>
          <tbody>
            {students.map((s, i) => (
              <Row
                key={s.id}
                student={s}
                index={i}
                columns={columns}
                renderStudent={renderStudent}
                editing={editing}
                editingHere={editing?.editing?.studentId === s.id ? editing.editing : undefined}
              />
            ))}
          </tbody>
          <tfoot>
            <tr>
              <th scope="row" className="sticky bottom-0 left-0 z-30 whitespace-nowrap border-r border-t border-slate-200 bg-slate-100 px-3 py-1.5 text-left font-semibold text-slate-700">
                Moyenne de classe
              </th>
              {columns.map((c, ci) => (
                <td key={ci} className="sticky bottom-0 z-20 border-t border-slate-200 bg-slate-100 px-2 py-1.5 text-center font-semibold tabular-nums text-slate-800">
                  {footerAverage(c.avg)}
                </td>
              ))}
            </tr>
          </tfoot>
        </table>
      </div>
      {/* On small windows a white fade at the right edge hints at more columns. */}
      <div className="pointer-events-none absolute inset-y-px right-px w-8 rounded-r-xl bg-gradient-to-l from-white to-transparent sm:hidden" aria-hidden="true" />
    </div>
  );
});

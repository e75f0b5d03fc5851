/**
 * The report cards, route /bulletin: class and period pickers, the searchable student picker
 * with previous and next, and the chosen student's report card, read 400 ms after the choice
 * settles. The report card's PDF is saved through the account's session on the desktop.
 */
import { useMemo, useState } from "react";
import { useDataAccess } from "../../core/dataAccess";
import { byFrenchName } from "../../core/grades";
import { localFunctions } from "../../core/native";
import { useToast } from "../../core/toast";
import { useCommand } from "../../core/useCommand";
import { ClassSelect, PeriodSelect } from "../../ui/ClassPeriodPickers";
import { ErrorPanel } from "../../ui/ErrorPanel";
import { LoadingIndicator } from "../../ui/LoadingIndicator";
import { SwipeContainer } from "../../ui/SwipeContainer";
import { useClassPeriod, useSelectionInAddress } from "../../ui/useClassPeriod";
import { ReportCardView } from "./ReportCardView";
import { StudentPicker } from "./StudentPicker";
import { useReportCard } from "./useReportCard";
import "./bulletin.css";

export function BulletinPage() {
  const data = useDataAccess();
  const { showError, showSuccess } = useToast();
  const sel = useClassPeriod({ classesOnly: true });
  const { classId, period } = sel;
  const students = useCommand(classId ? ["students", classId, period ?? null] : null, () => data.fetchStudents(classId!, period));
  const sorted = useMemo(() => [...(students.data ?? [])].sort((a, b) => byFrenchName(a.name, b.name)), [students.data]);
  // The student wanted: the address's at start, then the teacher's pick; when a new list does
  // not have them, its first student.
  const [wanted, setWanted] = useState<{ name?: string; direction: "next" | "previous" | null }>(() => ({
    name: sel.startParams.get("student") || undefined,
    direction: null,
  }));
  const student = (sorted.find((s) => s.name === wanted.name) ?? sorted[0])?.name;

  const report = useReportCard(students.status === "success" ? student : undefined, classId, period);
  useSelectionInAddress({ classId, student, period });

  const pick = (name: string) => {
    const from = sorted.findIndex((s) => s.name === student);
    const to = sorted.findIndex((s) => s.name === name);
    setWanted({ name, direction: to > from ? "next" : to < from ? "previous" : null });
  };
  const step = (by: 1 | -1) => {
    const next = sorted[sorted.findIndex((s) => s.name === student) + by];
    if (next) pick(next.name);
  };
  const savePdf = async () => {
    const url = report.card?.url;
    if (!url) return;
    try {
      if (data.native) {
        const saved = await localFunctions.saveAttachment(url);
        if (saved.saved) showSuccess("Bulletin enregistré : " + saved.name);
      } else {
        window.open(url, "_blank", "noopener,noreferrer");
      }
    } catch (e) {
      showError(e);
    }
  };

  const error = sel.classesError ?? students.error ?? report.error;
  const retry = sel.classesError ? sel.reloadClasses : students.error ? students.reload : report.retry;
  const listLoading = sel.classesLoading || students.status === "loading";

  let body;
  if (error) body = <ErrorPanel error={error} onRetry={retry} />;
  else if (listLoading && !report.card) body = <LoadingIndicator text="Chargement du bulletin..." />;
  else if (!student && !report.card)
    body = <p className="py-16 text-center text-slate-500">Sélectionnez une classe et un élève pour afficher le bulletin.</p>;
  else
    body = (
      <SwipeContainer onLeft={() => step(1)} onRight={() => step(-1)} enabled={sorted.length > 1}>
        <div key={student} className={wanted.direction === "next" ? "kavel-slide-from-right" : wanted.direction === "previous" ? "kavel-slide-from-left" : ""}>
          <ReportCardView card={report.card} studentName={student ?? ""} className={sel.className} classId={classId} />
        </div>
      </SwipeContainer>
    );

  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-3 p-3 sm:p-4">
      <h1 className="sr-only">Bulletins</h1>
      <div className="flex flex-wrap items-center gap-2">
        <ClassSelect classes={sel.classes} value={classId} onChange={sel.chooseClass} disabled={sel.classesLoading} />
        <PeriodSelect periods={sel.periods} value={period} onChange={sel.choosePeriod} disabled={sel.classesLoading} />
        {sorted.length > 0 && <StudentPicker students={sorted} selected={student} onPick={pick} disabled={students.status === "loading"} />}
        <button
          type="button"
          onClick={savePdf}
          disabled={!report.card?.url}
          className="ml-auto h-9 rounded-lg border border-slate-300 bg-white px-3 text-sm font-semibold text-slate-700 shadow-sm hover:bg-slate-50 disabled:cursor-not-allowed disabled:opacity-50"
        >
          Bulletin PDF
        </button>
      </div>
      {body}
    </div>
  );
}

/**
 * One student's report card: the header with the student and the class, the subjects with the
 * student's and the class's averages and the appreciations, and the general appreciations.
 */
import { useEffect, useRef, useState } from "react";
import type { BulletinRecord, BulletinSubject } from "../../core/records";
import { EntityLink, isInsideEntityMenu } from "../../ui/EntityMenu";
import { appreciations, averageText, classAverage, coefficientLine, studentTone, subjectName } from "./reportCard";

const TONE_BG = {
  good: "bg-emerald-50 text-emerald-800",
  middle: "bg-amber-50 text-amber-800",
  low: "bg-red-50 text-red-800",
  neutral: "bg-slate-50 text-slate-800",
};

/** The small round button of a subject's appreciations and its floating box. */
function Appreciations({ texts }: { texts: string[] }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = () => setOpen(false);
    const onPress = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node) && !isInsideEntityMenu(e.target)) close();
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && close();
    document.addEventListener("pointerdown", onPress);
    document.addEventListener("keydown", onKey);
    window.addEventListener("scroll", close, true);
    return () => {
      document.removeEventListener("pointerdown", onPress);
      document.removeEventListener("keydown", onKey);
      window.removeEventListener("scroll", close, true);
    };
  }, [open]);
  return (
    <span ref={box} className="relative ml-1.5 inline-block align-middle">
      <button
        type="button"
        aria-label="Voir l'appréciation"
        title="Appréciation"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex h-5 w-5 items-center justify-center rounded-full bg-indigo-100 text-[11px] font-bold text-indigo-700 hover:bg-indigo-200"
      >
        i
      </button>
      {open && (
        <span className="absolute left-0 top-full z-30 mt-1 block w-max max-w-[min(24rem,80vw)] divide-y divide-slate-100 rounded-xl border border-slate-200 bg-white text-sm font-normal text-slate-700 shadow-xl">
          {texts.map((t, i) => (
            <span key={i} className="block px-3 py-2">
              {t}
            </span>
          ))}
        </span>
      )}
    </span>
  );
}

function Teachers({ subject, currentUserId, inline }: { subject: BulletinSubject; currentUserId?: string; inline?: boolean }) {
  const teachers = subject.teachers ?? [];
  const mine = currentUserId !== undefined && teachers.some((t) => t.id === currentUserId);
  return (
    <span className={inline ? "block text-xs text-slate-500" : ""}>
      {teachers.map((t, i) => (
        <span key={t.id || t.name}>
          {i > 0 && ", "}
          {mine ? t.name : <EntityLink entity={{ name: t.name, kind: "teacher" }} />}
        </span>
      ))}
      {mine && <span className="ml-1.5 rounded-full bg-blue-600 px-1.5 py-0.5 text-[10px] font-semibold text-white">vous</span>}
    </span>
  );
}

function AverageCell({ value, caption, tone }: { value: unknown; caption: string; tone: keyof typeof TONE_BG }) {
  return (
    <td className="px-2 py-2 text-center">
      <span className={`inline-flex min-w-14 flex-col rounded-lg px-2 py-1 ${TONE_BG[tone]}`}>
        <span className="font-bold tabular-nums">{averageText(value)}</span>
        <span className="text-[10px]">{caption}</span>
      </span>
    </td>
  );
}

export function ReportCardView({
  card,
  studentName,
  className,
  classId,
}: {
  card: (BulletinRecord & { currentUserId?: string }) | null;
  studentName: string;
  className?: string;
  classId?: string;
}) {
  const subjects = card?.subjects ?? [];
  const general = card?.overallAssessments ?? [];
  return (
    <div className="overflow-hidden rounded-2xl border border-slate-200 bg-white shadow-sm">
      <div className="bg-gradient-to-r from-sky-100 to-teal-100 px-4 py-3">
        <div className="text-lg font-bold text-slate-900">
          <EntityLink entity={{ name: studentName, kind: "student", className, classId }} />
        </div>
        {className && (
          <div className="text-sm text-slate-700">
            Classe : <EntityLink entity={{ name: className, kind: "class", classId }} />
          </div>
        )}
      </div>
      {!card ? (
        <div role="status" className="flex justify-center py-12">
          <span className="h-6 w-6 animate-spin rounded-full border-2 border-slate-300 border-t-indigo-600" aria-label="Chargement du bulletin" />
        </div>
      ) : (
        <table className="w-full text-sm">
          <thead className="bg-slate-50 text-left text-xs font-semibold text-slate-600">
            <tr>
              <th scope="col" className="px-3 py-2">Matière</th>
              <th scope="col" className="hidden px-3 py-2 sm:table-cell">Enseignant</th>
              <th scope="col" className="px-2 py-2 text-center">Moy. Élève</th>
              <th scope="col" className="px-2 py-2 text-center">Moy. Classe</th>
            </tr>
          </thead>
          <tbody>
            {subjects.map((s, i) => {
              const texts = appreciations(s);
              const coef = coefficientLine(s);
              const mine = card.currentUserId !== undefined && (s.teachers ?? []).some((t) => t.id === card.currentUserId);
              return (
                <tr key={i} className={mine ? "border-l-4 border-blue-500 bg-blue-50" : i % 2 ? "bg-slate-50/70" : "bg-white"}>
                  <td className="px-3 py-2 align-middle">
                    <span className="font-semibold text-slate-900">{subjectName(s)}</span>
                    {texts.length > 0 && <Appreciations texts={texts} />}
                    <span className="sm:hidden">
                      <Teachers subject={s} currentUserId={card.currentUserId} inline />
                    </span>
                    {coef && <span className="block text-xs text-slate-500">{coef}</span>}
                  </td>
                  <td className="hidden px-3 py-2 text-slate-700 sm:table-cell">
                    <Teachers subject={s} currentUserId={card.currentUserId} />
                  </td>
                  <AverageCell value={s.averages?.student} caption="Élève" tone={studentTone(s)} />
                  <AverageCell value={classAverage(s)} caption="Classe" tone="neutral" />
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {card && general.length > 0 && (
        <section className="border-t border-slate-200 px-4 py-3">
          <h2 className="mb-1 text-sm font-bold text-slate-800">Appréciations générales</h2>
          <ul className="space-y-1 text-sm">
            {general.map((a, i) =>
              a.value ? (
                <li key={i}>
                  <span className="font-semibold text-slate-800">{a.name}</span> : <span className="text-slate-700">{a.value}</span>
                </li>
              ) : (
                <li key={i} className="text-slate-400">
                  {a.name}
                </li>
              ),
            )}
          </ul>
        </section>
      )}
    </div>
  );
}

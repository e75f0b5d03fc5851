/**
 * The grade statistics dialogs (assessment statistics, student evolution), drawn by the
 * application-wide provider (shell/AppDialogs.tsx) for whichever one is open.
 */
import { useCallback } from "react";
import { useDataAccess } from "../../core/dataAccess";
import { loadPeriods } from "../../core/listCache";
import type { StatisticsRequest } from "../../ui/appDialogs";
import { Modal } from "../../ui/Modal";
import { AssessmentStatsContent, assignmentSubtitle } from "../../ui/stats/AssessmentStatsContent";
import { StudentEvolutionContent } from "../../ui/stats/StudentEvolutionContent";

export function StatisticsDialogs({ request, onClose }: { request: StatisticsRequest; onClose: () => void }) {
  if (request.kind === "assignment")
    return (
      <Modal open onClose={onClose} title="Statistiques" subtitle={assignmentSubtitle(request.input)} size="xl">
        <AssessmentStatsContent input={request.input} />
      </Modal>
    );
  return <EvolutionDialog request={request} onClose={onClose} />;
}

function EvolutionDialog({ request, onClose }: { request: Extract<StatisticsRequest, { kind: "student" }>; onClose: () => void }) {
  const data = useDataAccess();
  const periods = useCallback(() => loadPeriods(data), [data]);
  const { input } = request;
  return (
    <Modal
      open
      onClose={onClose}
      title="Évolution des notes"
      subtitle={
        <span className="flex flex-wrap items-center gap-2">
          <span>{input.studentName}</span>
          {input.className && <span className="rounded-full bg-blue-100 px-2 py-0.5 text-xs font-semibold text-blue-800">{input.className}</span>}
        </span>
      }
      size="xl"
    >
      <StudentEvolutionContent input={input} reads={data} loadPeriods={periods} />
    </Modal>
  );
}

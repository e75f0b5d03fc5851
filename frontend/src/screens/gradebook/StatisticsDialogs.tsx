/**
 * The grade statistics dialogs (assessment statistics, student evolution), drawn by the
 * application-wide provider (shell/AppDialogs.tsx) for whichever one is open. Stand-in until
 * the dialogs exist: a modal that says so.
 */
import type { StatisticsRequest } from "../../ui/appDialogs";
import { Modal } from "../../ui/Modal";

export function StatisticsDialogs({ request, onClose }: { request: StatisticsRequest; onClose: () => void }) {
  const title = request.kind === "assignment" ? "Statistiques" : "Évolution des notes";
  const subtitle = request.kind === "assignment" ? request.input.assignmentName : request.input.studentName;
  return (
    <Modal open onClose={onClose} title={title} subtitle={subtitle} size="xl">
      <p className="py-4">Cet écran sera bientôt disponible.</p>
    </Modal>
  );
}

/**
 * The new-discussion dialog, drawn by the application-wide provider (shell/AppDialogs.tsx).
 * Stand-in until the dialog exists: a modal that says so.
 */
import type { ComposeOptions } from "../../ui/appDialogs";
import { Modal } from "../../ui/Modal";

export function ComposeDialog({ options, onClose }: { options: ComposeOptions; onClose: () => void }) {
  return (
    <Modal open onClose={onClose} title="Nouvelle discussion" subtitle={options.directRecipient?.name} size="xl">
      <p className="py-4">Cet écran sera bientôt disponible.</p>
    </Modal>
  );
}

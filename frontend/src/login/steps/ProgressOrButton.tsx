/** The step's main button, replaced by the progress display while a sign-in runs. */
import { ProgressDisplay, type LoginProgress } from "../progress";
import { primaryButton } from "../ui";

export function ProgressOrButton({
  busy,
  progress,
  label,
  onClick,
}: {
  busy: boolean;
  progress: LoginProgress;
  label: string;
  /** Without it the button submits its form. */
  onClick?: () => void;
}) {
  if (busy) return <ProgressDisplay progress={progress.progress} status={progress.status} />;
  return (
    <button type={onClick ? "button" : "submit"} className={primaryButton} onClick={onClick}>
      {label}
    </button>
  );
}

/** A screen's loading state: a spinner above a short text, announced politely. */
import { SpinnerIcon } from "../shell/icons";

export function LoadingIndicator({ text = "Chargement...", className = "" }: { text?: string; className?: string }) {
  return (
    <div role="status" aria-live="polite" className={"flex flex-col items-center justify-center gap-3 py-16 " + className}>
      <SpinnerIcon size={32} className="text-indigo-600" aria-hidden="true" />
      <p className="text-sm text-slate-600">{text}</p>
    </div>
  );
}

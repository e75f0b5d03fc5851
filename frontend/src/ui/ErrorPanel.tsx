/**
 * A failed read shown in place: the French message (announced as an alert), "Réessayer" when
 * the screen can retry, and the technical text behind "Détails".
 */
import { useState } from "react";
import type { DisplayedError } from "../core/errors";
import { AlertIcon } from "../shell/icons";

export function ErrorPanel({
  error,
  onRetry,
  className = "",
}: {
  error: DisplayedError;
  onRetry?: () => void;
  className?: string;
}) {
  const [open, setOpen] = useState(false);
  return (
    <div className={"mx-auto my-6 max-w-xl rounded-lg border border-red-200 bg-red-50 p-4 " + className}>
      <div className="flex items-start gap-2">
        <AlertIcon size={20} className="mt-0.5 shrink-0 text-red-700" aria-hidden="true" />
        <p role="alert" className="flex-1 text-sm font-semibold text-red-800">
          {error.message}
        </p>
      </div>
      <div className="mt-3 flex flex-wrap items-center gap-3 pl-7">
        {onRetry && (
          <button
            type="button"
            onClick={onRetry}
            className="rounded-md bg-red-700 px-3 py-1.5 text-sm font-semibold text-white hover:bg-red-800 focus-visible:outline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-red-700"
          >
            Réessayer
          </button>
        )}
        {error.details && (
          <button
            type="button"
            aria-expanded={open}
            onClick={() => setOpen((value) => !value)}
            className="text-sm font-semibold text-red-800 underline hover:text-red-950"
          >
            Détails
          </button>
        )}
      </div>
      {open && error.details && (
        <p className="mt-2 whitespace-pre-wrap break-words pl-7 text-xs text-red-900">{error.details}</p>
      )}
    </div>
  );
}

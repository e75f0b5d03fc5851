/**
 * The modal dialog of every screen: centred above everything over a dimmed backdrop, closed by
 * the backdrop, Escape or its "Fermer" button. The focus moves into it on opening, Tab stays
 * inside, and the focus goes back where it was on closing.
 *
 *   <Modal open={open} onClose={close} title="Statistiques" size="xl" footer={<button>OK</button>}>
 *     body
 *   </Modal>
 */
import { useId, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { CloseIcon } from "../shell/icons";
import { focusableIn, trapTab } from "./focus";
import { useDialogFocus } from "./useDialogFocus";
import "./ui.css";

export type ModalSize = "sm" | "md" | "lg" | "xl";

const WIDTH: Record<ModalSize, string> = {
  sm: "max-w-sm", // 384 px
  md: "max-w-md", // 448 px
  lg: "max-w-lg", // 512 px
  xl: "max-w-xl", // 576 px
};

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  /** The header; it also names the dialog for assistive technology. */
  title: ReactNode;
  /** A line under the title. */
  subtitle?: ReactNode;
  size?: ModalSize;
  /** Buttons, stacked 8 px apart. */
  footer?: ReactNode;
  children?: ReactNode;
  /** Extra classes for the panel (a wider panel, for instance). */
  className?: string;
}

export function Modal(props: ModalProps) {
  if (!props.open) return null;
  return createPortal(<OpenModal {...props} />, document.body);
}

function OpenModal({ onClose, title, subtitle, size = "sm", footer, children, className = "" }: ModalProps) {
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Focus in on opening (an element that took it by itself keeps it), back out on closing.
  useDialogFocus(panel, { first: (root) => focusableIn(root).find((element) => element.dataset.modalClose === undefined) });

  return (
    <div className="fixed inset-0 z-[900] flex items-center justify-center p-4">
      <div className="kavel-backdrop absolute inset-0 bg-black/40" aria-hidden="true" onMouseDown={() => closeRef.current()} />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.stopPropagation();
            closeRef.current();
            return;
          }
          trapTab(event, panel.current!);
        }}
        className={`kavel-dialog relative flex max-h-full w-full flex-col rounded-2xl bg-white shadow-xl outline-none ${WIDTH[size]} ${className}`}
      >
        <button
          type="button"
          aria-label="Fermer"
          data-modal-close=""
          onClick={() => closeRef.current()}
          className="absolute right-3 top-3 rounded-full p-1.5 text-slate-500 hover:bg-slate-100 hover:text-slate-900 focus-visible:outline focus-visible:outline-2 focus-visible:outline-indigo-600"
        >
          <CloseIcon size={18} />
        </button>
        <div className="shrink-0 px-5 pb-2 pr-12 pt-5">
          <h2 id={titleId} className="font-display text-lg font-bold text-slate-900">
            {title}
          </h2>
          {subtitle && <div className="mt-1 text-sm text-slate-600">{subtitle}</div>}
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-2 text-sm text-slate-600">{children}</div>
        {footer && <div className="flex shrink-0 flex-col gap-2 px-5 pb-5 pt-3">{footer}</div>}
      </div>
    </div>
  );
}

/** Toasts: the single way errors and confirmations reach the user. */
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { AlertIcon, CloseIcon, InfoIcon, SuccessIcon } from "../shell/icons";
import "../shell/shell.css";
import { mapErrorForDisplay } from "./errors";
import { NATIVE_NOTICE_EVENT } from "./native";

export type ToastType = "error" | "success" | "info";

export interface Toast {
  id: number;
  type: ToastType;
  message: string;
  details?: string;
}

export const TOAST_DURATION_MS: Record<ToastType, number> = { error: 6000, success: 3000, info: 4000 };

interface ToastState {
  toasts: Toast[];
  showError: (error: unknown) => void;
  showSuccess: (text: string) => void;
  dismiss: (id: number) => void;
}

const ToastContext = createContext<ToastState | null>(null);

export function useToast(): ToastState {
  const context = useContext(ToastContext);
  if (!context) throw new Error("useToast must be used within ToastProvider");
  return context;
}

let nextToastId = 1;

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const dismiss = useCallback((id: number) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((list) => list.filter((toast) => toast.id !== id));
  }, []);

  const add = useCallback(
    (type: ToastType, message: string, details?: string) => {
      const id = nextToastId++;
      setToasts((list) => [...list, { id, type, message, ...(details ? { details } : {}) }]);
      timers.current.set(
        id,
        setTimeout(() => dismiss(id), TOAST_DURATION_MS[type]),
      );
    },
    [dismiss],
  );

  const showError = useCallback(
    (error: unknown) => {
      const { message, details } = mapErrorForDisplay(error);
      add("error", message, details);
    },
    [add],
  );
  const showSuccess = useCallback((text: string) => add("success", text), [add]);

  // Notices of the host for the teacher (the keyring cannot keep the reconnection tokens).
  useEffect(() => {
    const onNotice = (event: Event) => {
      const text = (event as CustomEvent<unknown>).detail;
      if (typeof text === "string" && text) add("info", text);
    };
    window.addEventListener(NATIVE_NOTICE_EVENT, onNotice);
    return () => window.removeEventListener(NATIVE_NOTICE_EVENT, onNotice);
  }, [add]);

  const value = useMemo(() => ({ toasts, showError, showSuccess, dismiss }), [toasts, showError, showSuccess, dismiss]);

  return (
    <ToastContext.Provider value={value}>
      {children}
      <ToastStack toasts={toasts} dismiss={dismiss} />
    </ToastContext.Provider>
  );
}

const STYLES: Record<ToastType, { box: string; text: string; Icon: typeof AlertIcon }> = {
  error: { box: "border-l-red-500", text: "text-red-700", Icon: AlertIcon },
  success: { box: "border-l-green-500", text: "text-green-700", Icon: SuccessIcon },
  info: { box: "border-l-blue-500", text: "text-blue-700", Icon: InfoIcon },
};

function ToastStack({ toasts, dismiss }: { toasts: Toast[]; dismiss: (id: number) => void }) {
  if (toasts.length === 0) return null;
  return (
    <div className="pointer-events-none fixed inset-x-2 top-2 z-[1000] flex flex-col gap-2 sm:left-auto sm:right-4 sm:top-4 sm:w-80">
      {toasts.map((toast) => (
        <ToastItem key={toast.id} toast={toast} dismiss={dismiss} />
      ))}
    </div>
  );
}

function ToastItem({ toast, dismiss }: { toast: Toast; dismiss: (id: number) => void }) {
  const [open, setOpen] = useState(false);
  const style = STYLES[toast.type];
  return (
    <div
      role="alert"
      aria-live="assertive"
      className={`kavel-toast pointer-events-auto rounded-lg border border-l-4 border-slate-200 bg-white p-3 shadow-lg ${style.box}`}
    >
      <div className="flex items-start gap-2">
        <style.Icon className={`mt-0.5 shrink-0 ${style.text}`} size={18} />
        <p className={`flex-1 text-sm font-semibold ${style.text}`}>{toast.message}</p>
        <button
          type="button"
          aria-label="Fermer"
          onClick={() => dismiss(toast.id)}
          className="shrink-0 rounded p-0.5 text-slate-400 hover:bg-slate-100 hover:text-slate-700"
        >
          <CloseIcon size={16} />
        </button>
      </div>
      {toast.details && (
        <div className="mt-1 pl-6">
          <button
            type="button"
            aria-expanded={open}
            onClick={() => setOpen((value) => !value)}
            className="text-xs font-semibold text-slate-500 underline hover:text-slate-800"
          >
            Détails
          </button>
          {open && <p className="mt-1 whitespace-pre-wrap break-words text-xs text-slate-600">{toast.details}</p>}
        </div>
      )}
    </div>
  );
}

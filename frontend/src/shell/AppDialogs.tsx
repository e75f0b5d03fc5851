/**
 * Providers of the application-wide dialogs (statistics, new discussion). Each keeps what is
 * open and draws the dialog, loaded with its screen's code on first use; a change of account
 * closes it, since its data belonged to the previous account.
 */
import { lazy, Suspense, useCallback, useMemo, useState, type ReactNode } from "react";
import { useAccountId } from "../core/account";
import {
  ComposeContext,
  StatisticsContext,
  type ComposeOptions,
  type StatisticsRequest,
} from "../ui/appDialogs";

const StatisticsDialogs = lazy(() =>
  import("../screens/gradebook/StatisticsDialogs").then((m) => ({ default: m.StatisticsDialogs })),
);
const ComposeDialog = lazy(() => import("../screens/messages/ComposeDialog").then((m) => ({ default: m.ComposeDialog })));

/** What is open, and for which account. */
function useOpenFor<T>() {
  const account = useAccountId();
  const [open, setOpen] = useState<{ account: string | null; value: T } | null>(null);
  const show = useCallback((value: T) => setOpen({ account, value }), [account]);
  const close = useCallback(() => setOpen(null), []);
  const current = open && open.account === account ? open.value : null;
  return { current, show, close };
}

export function StatisticsProvider({ children }: { children: ReactNode }) {
  const { current, show, close } = useOpenFor<StatisticsRequest>();
  const api = useMemo(
    () => ({
      openAssignmentStats: (input: Extract<StatisticsRequest, { kind: "assignment" }>["input"]) =>
        show({ kind: "assignment", input }),
      openStudentStats: (input: Extract<StatisticsRequest, { kind: "student" }>["input"]) =>
        show({ kind: "student", input }),
    }),
    [show],
  );
  return (
    <StatisticsContext.Provider value={api}>
      {children}
      {current && (
        <Suspense fallback={null}>
          <StatisticsDialogs request={current} onClose={close} />
        </Suspense>
      )}
    </StatisticsContext.Provider>
  );
}

export function ComposeProvider({ children }: { children: ReactNode }) {
  const { current, show, close } = useOpenFor<ComposeOptions>();
  const api = useMemo(() => ({ openCompose: (options: ComposeOptions = {}) => show(options) }), [show]);
  return (
    <ComposeContext.Provider value={api}>
      {children}
      {current && (
        <Suspense fallback={null}>
          <ComposeDialog options={current} onClose={close} />
        </Suspense>
      )}
    </ComposeContext.Provider>
  );
}

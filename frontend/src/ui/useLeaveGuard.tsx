/**
 * A screen's side of the unsaved-changes guard (see leaveGuard.ts): while `dirty`, links to
 * other pages, `confirmLeave` callers (account switch, sign-out) and the screen's own switches
 * (`confirm`) ask first with the unsaved-changes dialog, and closing or reloading the window
 * asks the platform (the desktop host turns the page's "beforeunload" into its own question).
 */
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router-dom";
import { leavingLinkTarget, registerLeaveGuard, settleLeave, type LeaveChoice } from "./leaveGuard";
import { UnsavedChangesDialog } from "./UnsavedChangesDialog";

export interface LeaveGuardOptions {
  dirty: boolean;
  /** Saves the edits; true when saved. Without it the dialog offers no "Enregistrer". */
  save?: () => Promise<boolean>;
}

export interface LeaveGuardHandle {
  /** Before a switch inside the screen: true when nothing is pending or the teacher let go. */
  confirm(): Promise<boolean>;
  /** The dialog, to render in the screen. */
  dialog: ReactNode;
}

export function useLeaveGuard({ dirty, save }: LeaveGuardOptions): LeaveGuardHandle {
  const navigate = useNavigate();
  const dirtyRef = useRef(dirty);
  dirtyRef.current = dirty;
  const saveRef = useRef(save);
  saveRef.current = save;
  const [asking, setAsking] = useState<{ resolve: (leave: boolean) => void } | null>(null);
  const [saving, setSaving] = useState(false);
  const askingRef = useRef<Promise<boolean> | null>(null);

  const ask = useCallback((): Promise<boolean> => {
    if (!dirtyRef.current) return Promise.resolve(true);
    // One question at a time: a second caller waits for the same answer.
    if (askingRef.current) return askingRef.current;
    const answer = new Promise<boolean>((resolve) => setAsking({ resolve }));
    askingRef.current = answer;
    answer.finally(() => {
      askingRef.current = null;
    });
    return answer;
  }, []);

  const choose = useCallback(
    async (choice: LeaveChoice) => {
      if (!asking) return;
      setSaving(choice === "save");
      const leave = await settleLeave(choice, saveRef.current);
      setSaving(false);
      setAsking(null);
      asking.resolve(leave);
    },
    [asking],
  );

  useEffect(() => registerLeaveGuard({ isDirty: () => dirtyRef.current, ask }), [ask]);

  useEffect(() => {
    if (!dirty) return;
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = "";
    };
    // Capture phase: runs before the router's own link handling.
    const onClick = (event: MouseEvent) => {
      const to = leavingLinkTarget(event.target, event, window.location);
      if (!to) return;
      event.preventDefault();
      event.stopPropagation();
      void ask().then((leave) => {
        if (leave) navigate(to);
      });
    };
    window.addEventListener("beforeunload", onBeforeUnload);
    window.addEventListener("click", onClick, true);
    return () => {
      window.removeEventListener("beforeunload", onBeforeUnload);
      window.removeEventListener("click", onClick, true);
    };
  }, [dirty, ask, navigate]);

  const dialog = asking ? (
    <UnsavedChangesDialog canSave={Boolean(save)} saving={saving} onChoose={(c) => void choose(c)} />
  ) : null;
  return { confirm: ask, dialog };
}

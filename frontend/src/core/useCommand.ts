/**
 * The one data hook of the screens: runs a read, keeps its state, and drops answers that are
 * out of date. The bridge cannot abort a native command, so cancelling means ignoring: an
 * answer counts only while its key is still the current one and the component is mounted.
 * The active account is part of every key, so a switch of account starts a new read and never
 * shows the previous account's data. Reads are never retried (Pronote rate-limits); "Réessayer"
 * calls `reload`.
 *
 *   const week = useCommand(["timetable", monday], () => data.fetchTimetable(monday));
 *   if (week.status === "loading") ...; if (week.error) <ErrorPanel error={week.error} onRetry={week.reload} />
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { useAccountId } from "./account";
import { mapErrorForDisplay, type DisplayedError } from "./errors";

export type CommandStatus = "idle" | "loading" | "success" | "error";

export interface CommandState<T> {
  /** "idle" when the key is null or nobody is signed in. */
  status: CommandStatus;
  /** The last answer for this key (or, with `keepPrevious`, the previous key's while loading). */
  data: T | undefined;
  /** The failure as the teacher reads it (French message, technical details). */
  error: DisplayedError | null;
  /** The failure itself, for screens that react to its kind. */
  cause: unknown;
  /** Runs the read again with the same key. */
  reload: () => void;
  /** Changes the data on screen (optimistic updates); ignored when there is none for this key. */
  setData: (update: (current: T) => T) => void;
}

export interface CommandOptions {
  /** Keep the previous key's data on screen while the next one loads (same account only). */
  keepPrevious?: boolean;
}

/** Every variable the read depends on belongs in `key` (the account is added here). */
export type CommandKey = readonly unknown[];

interface Snapshot<T> {
  key: string | null;
  account: string | null;
  status: CommandStatus;
  data: T | undefined;
  error: DisplayedError | null;
  cause: unknown;
}

const IDLE: Snapshot<never> = { key: null, account: null, status: "idle", data: undefined, error: null, cause: null };

export function useCommand<T>(
  key: CommandKey | null,
  run: () => Promise<T>,
  options: CommandOptions = {},
): CommandState<T> {
  const account = useAccountId();
  const fullKey = key === null || account === null ? null : JSON.stringify([account, ...key]);
  const [snapshot, setSnapshot] = useState<Snapshot<T>>(IDLE);
  const [round, setRound] = useState(0);
  const runRef = useRef(run);
  runRef.current = run;
  const keepPrevious = options.keepPrevious === true;

  useEffect(() => {
    if (fullKey === null) {
      setSnapshot(IDLE);
      return;
    }
    let current = true;
    setSnapshot((previous) => ({
      key: fullKey,
      account,
      status: "loading",
      data: keepPrevious && previous.account === account ? previous.data : undefined,
      error: null,
      cause: null,
    }));
    let promise: Promise<T>;
    try {
      promise = runRef.current();
    } catch (error) {
      promise = Promise.reject(error);
    }
    promise.then(
      (data) => {
        if (current) setSnapshot({ key: fullKey, account, status: "success", data, error: null, cause: null });
      },
      (cause: unknown) => {
        if (current) {
          setSnapshot((previous) => ({
            key: fullKey,
            account,
            status: "error",
            data: keepPrevious && previous.account === account ? previous.data : undefined,
            error: mapErrorForDisplay(cause),
            cause,
          }));
        }
      },
    );
    return () => {
      current = false;
    };
    // `account` is inside `fullKey`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fullKey, round, keepPrevious]);

  const reload = useCallback(() => setRound((n) => n + 1), []);
  const setData = useCallback(
    (update: (current: T) => T) =>
      setSnapshot((previous) =>
        previous.key === fullKey && previous.data !== undefined ? { ...previous, data: update(previous.data) } : previous,
      ),
    [fullKey],
  );

  // Between a change of key and the effect that starts the new read, never show the old answer
  // as if it were the new one, and never another account's.
  if (snapshot.key !== fullKey) {
    if (fullKey === null) return { ...IDLE, reload, setData };
    const carried = keepPrevious && snapshot.account === account ? snapshot.data : undefined;
    return { status: "loading", data: carried, error: null, cause: null, reload, setData };
  }
  return {
    status: snapshot.status,
    data: snapshot.data,
    error: snapshot.error,
    cause: snapshot.cause,
    reload,
    setData,
  };
}

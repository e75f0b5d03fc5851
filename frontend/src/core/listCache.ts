/**
 * The class list and the period list, shared by every screen that offers a class or a period
 * (gradebook, report cards, timetable, diary, statistics). Filled once per account: concurrent
 * loads share one request, a failure is not kept (the next load tries again), and a change of
 * account empties both lists. An answer to a request started for another account is dropped.
 */
import { useEffect, useMemo, useState } from "react";
import { useAuthSession } from "./auth";
import type { DataAccess } from "./dataAccess";
import { useDataAccess } from "./dataAccess";
import type { ClassRecord, PeriodSummary } from "./records";

interface Slot<T> {
  list: T[] | null;
  inFlight: Promise<T[]> | null;
}

const state = {
  account: undefined as string | null | undefined,
  token: undefined as string | undefined,
  /** Bumped by every reset: answers of an older generation are not cached. */
  generation: 0,
  classes: { list: null, inFlight: null } as Slot<ClassRecord>,
  periods: { list: null, inFlight: null } as Slot<PeriodSummary>,
};

function empty() {
  state.generation++;
  state.classes = { list: null, inFlight: null };
  state.periods = { list: null, inFlight: null };
}

/**
 * Empties both lists when the account (user name "|" establishment) differs from the remembered
 * one, or when a token is given and differs from the remembered token; then remembers both.
 */
export function resetIfAccountChanged(account: string | null, token?: string): void {
  if (account !== state.account || (token !== undefined && token !== state.token)) empty();
  state.account = account;
  state.token = token;
}

export const readClassesNow = (): ClassRecord[] | null => state.classes.list;
export const readPeriodsNow = (): PeriodSummary[] | null => state.periods.list;

function load<T>(slot: () => Slot<T>, fetch: () => Promise<T[]>): Promise<T[]> {
  const current = slot();
  if (current.list) return Promise.resolve(current.list);
  if (current.inFlight) return current.inFlight;
  const generation = state.generation;
  const request = fetch().then(
    (list) => {
      if (generation === state.generation) {
        slot().list = list;
        slot().inFlight = null;
      }
      return list;
    },
    (error: unknown) => {
      if (generation === state.generation) slot().inFlight = null;
      throw error;
    },
  );
  current.inFlight = request;
  return request;
}

export const loadClasses = (data: Pick<DataAccess, "fetchClasses">): Promise<ClassRecord[]> =>
  load(() => state.classes, () => data.fetchClasses());

export const loadPeriods = (data: Pick<DataAccess, "fetchPeriods">): Promise<PeriodSummary[]> =>
  load(() => state.periods, () => data.fetchPeriods());

/** The account key of the list cache: the user name and the establishment. */
export function listCacheAccount(user: { name?: string; establishment?: string } | null): string | null {
  return user ? (user.name ?? "") + "|" + (user.establishment ?? "") : null;
}

/**
 * For screens: tells the cache which account is active (while rendering, before any read) and
 * offers the loads bound to the data access facade. Two profiles of the same teacher differ by
 * profile id, which goes in as the token.
 */
export function useSchoolLists() {
  const { user, activeProfileId, token, isAuthenticated } = useAuthSession();
  const data = useDataAccess();
  const account = isAuthenticated ? listCacheAccount(user) : null;
  const accountToken = (activeProfileId ?? "") + ":" + (token ?? "");
  resetIfAccountChanged(account, accountToken);
  return useMemo(
    () => ({
      classesNow: readClassesNow,
      periodsNow: readPeriodsNow,
      loadClasses: () => loadClasses(data),
      loadPeriods: () => loadPeriods(data),
    }),
    // The loads are rebuilt when the account changes, so a screen's effects re-run.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [data, account, accountToken],
  );
}

/** The school's terms for a week picker: the cached list at once, then the loaded one (none on failure). */
export function useSchoolTerms(): readonly PeriodSummary[] {
  const lists = useSchoolLists();
  const [periods, setPeriods] = useState<readonly PeriodSummary[]>(() => lists.periodsNow() ?? []);
  useEffect(() => {
    let current = true;
    lists.loadPeriods().then(
      (list) => current && setPeriods(list),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [lists]);
  return periods;
}

/** Forgets everything; for tests. */
export function resetListCacheForTests(): void {
  empty();
  state.account = undefined;
  state.token = undefined;
}

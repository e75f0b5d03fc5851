/**
 * The class and period a screen works on (gradebook, report cards): read from the page address
 * and the teacher's remembered choice at start, resolved once the class list is known, and
 * remembered when the teacher picks them. The lists come from the shared list cache, told
 * which account is active.
 */
import { useCallback, useEffect, useMemo, useState } from "react";
import { useSearchParams } from "react-router-dom";
import { useSchoolLists } from "../core/listCache";
import type { ClassRecord } from "../core/records";
import { loadSelection, saveSelection } from "../core/storage";
import { useCommand } from "../core/useCommand";
import { readMemory, resolveClass, wantedClassId, wantedPeriod, type AddressSelection } from "./classSelection";

const CLASS_KIND = 1;

export function useClassPeriod({ classesOnly = false }: { classesOnly?: boolean } = {}) {
  const lists = useSchoolLists();
  const [params] = useSearchParams();
  // The address and the memory count at start only; afterwards the screen writes both.
  const [start] = useState(() => {
    const address: AddressSelection = {
      classId: params.get("classId") || undefined,
      className: params.get("class") || undefined,
      period: params.get("period") || undefined,
    };
    return { address, memory: readMemory(loadSelection()), params };
  });
  const keep = useCallback(
    (list: ClassRecord[]) => (classesOnly ? list.filter((c) => (c.kind ?? CLASS_KIND) === CLASS_KIND) : list),
    [classesOnly],
  );

  const [classId, setClassId] = useState<string | undefined>(() => {
    const cached = lists.classesNow();
    if (!cached) return undefined;
    return resolveClass(keep(cached), wantedClassId(start.address, start.memory), start.memory, start.address)?.id;
  });
  const [period, setPeriod] = useState<string | undefined>(() => wantedPeriod(start.address, start.memory));

  const classes = useCommand(["school-lists", "classes"], lists.loadClasses);
  const periods = useCommand(["school-lists", "periods"], lists.loadPeriods);
  const classList = useMemo(() => keep(classes.data ?? []), [classes.data, keep]);
  const periodNames = useMemo(() => (periods.data ?? []).map((p) => p.name), [periods.data]);

  // Once the list is known: keep a selected class that is in it, else choose (and remember a
  // class found by name).
  useEffect(() => {
    if (!classes.data) return;
    if (classId && classList.some((c) => c.id === classId)) return;
    const chosen = resolveClass(classList, wantedClassId(start.address, start.memory), start.memory, start.address);
    // A class the teacher picked meanwhile stays.
    setClassId((current) => (current && classList.some((c) => c.id === current) ? current : chosen?.id));
    if (chosen?.remember) saveSelection({ classId: chosen.id });
  }, [classes.data, classList, classId, start]);

  useEffect(() => {
    if (period === undefined && periodNames.length) setPeriod(periodNames[0]);
  }, [period, periodNames]);

  const chooseClass = useCallback(
    (id: string) => {
      setClassId(id);
      saveSelection({ classId: id, className: classList.find((c) => c.id === id)?.name });
    },
    [classList],
  );
  const choosePeriod = useCallback((name: string) => {
    setPeriod(name);
    saveSelection({ period: name });
  }, []);

  return {
    /** The page address as it was at start (for the screen's own members: service, student). */
    startParams: start.params,
    classes: classList,
    classesLoading: classes.status === "loading",
    classesError: classes.error,
    reloadClasses: classes.reload,
    periods: periodNames,
    classId,
    className: classList.find((c) => c.id === classId)?.name,
    period,
    chooseClass,
    choosePeriod,
  };
}

/** Keeps the page address equal to the selection (each member only when set), replacing the history entry. */
export function useSelectionInAddress(members: Record<string, string | undefined>) {
  const [, setParams] = useSearchParams();
  const text = JSON.stringify(members);
  useEffect(() => {
    const next = new URLSearchParams();
    for (const [key, value] of Object.entries(JSON.parse(text) as Record<string, string | undefined>))
      if (value) next.set(key, value);
    setParams(next, { replace: true });
  }, [text, setParams]);
}

/**
 * The roll call's day: the week's timetable items (each week read once while the screen lives),
 * the day's lessons and the selected one. The address's `subject`, `class` and `time` choose
 * the lesson of the first load only.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import type { DataAccess } from "../../core/dataAccess";
import { dayLessons, isoDay, itemsOf, mondayOf, pickLesson, type LessonLink, type TimetableItemLike } from "./lessons";
import type { AppelStatus, RollCallLesson } from "./types";

const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

export function useAttendanceDay(data: DataAccess, day: Date, link: LessonLink) {
  const weekCache = useRef(new Map<string, TimetableItemLike[]>());
  const linkUsed = useRef(false);
  const [weekItems, setWeekItems] = useState<TimetableItemLike[]>([]);
  const [lessons, setLessons] = useState<RollCallLesson[]>([]);
  const [selectedId, setSelectedId] = useState<string | undefined>();
  const [loading, setLoading] = useState(true);
  const [loadedOnce, setLoadedOnce] = useState(false);
  const [error, setError] = useState("");
  const [attempt, setAttempt] = useState(0);
  const linkRef = useRef(link);

  const dayKey = isoDay(day);
  useEffect(() => {
    let current = true;
    setLoading(true);
    setError("");
    const weekKey = isoDay(mondayOf(day));
    const cached = weekCache.current.get(weekKey);
    const items = cached
      ? Promise.resolve(cached)
      : data.fetchTimetable(dayKey).then((reply) => {
          const list = itemsOf(reply);
          weekCache.current.set(weekKey, list);
          return list;
        });
    // Lessons whose roll call is still to be done (a failure counts as no list).
    const pending = data
      .fetchPendingTasks()
      .then((p) => new Set<string>((p?.pendingAttendance ?? []).map((l) => String(l.id))))
      .catch(() => new Set<string>());
    Promise.all([items, pending])
      .then(([list, pendingIds]) => {
        if (!current) return;
        const todays = dayLessons(list, day, new Date(), pendingIds);
        setWeekItems(list);
        setLessons(todays);
        const chosen = linkUsed.current ? todays[0] : pickLesson(todays, linkRef.current);
        linkUsed.current = true;
        setSelectedId(chosen?.id);
      })
      .catch((e) => {
        if (!current) return;
        setError(errorText(e, "Impossible de charger les cours"));
        setLessons([]);
        setSelectedId(undefined);
      })
      .finally(() => {
        if (!current) return;
        setLoading(false);
        setLoadedOnce(true);
      });
    return () => {
      current = false;
    };
    // `day` is read through its key; the link only matters at the first load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [data, dayKey, attempt]);

  const setStatus = useCallback((lessonId: string, status: AppelStatus) => {
    setLessons((list) => list.map((l) => (l.id === lessonId ? { ...l, appelStatus: status } : l)));
  }, []);

  return {
    weekItems,
    lessons,
    selected: lessons.find((l) => l.id === selectedId),
    select: setSelectedId,
    loading,
    loadedOnce,
    error,
    retry: () => setAttempt((n) => n + 1),
    setStatus,
  };
}

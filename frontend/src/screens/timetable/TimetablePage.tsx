/**
 * The timetable screen (/timetable): one school week as a grid on wide windows and as day cards
 * on narrow ones, the lesson popover, and the week's calendar export.
 */
import { useCallback, useEffect, useMemo, useState } from "react";
import { useDataAccess } from "../../core/dataAccess";
import { useSchoolTerms } from "../../core/listCache";
import { useToast } from "../../core/toast";
import { useApi } from "../../core/useApi";
import { ChevronLeftIcon, ChevronRightIcon } from "../../shell/icons";
import { addDays, isoDay, mondayOf } from "../../ui/dates";
import { ErrorPanel } from "../../ui/ErrorPanel";
import { LoadingIndicator } from "../../ui/LoadingIndicator";
import { slideClass, SwipeContainer } from "../../ui/SwipeContainer";
import { WeekPicker } from "../../ui/WeekPicker";
import { useAtLeast } from "../../ui/widths";
import { DayCards } from "./DayCards";
import { exportWeek } from "./exportWeek";
import { DownloadIcon } from "./icons";
import { LessonPopover } from "./LessonPopover";
import { useTimetableWeek, type PlacedItem } from "./useTimetableWeek";
import { isCurrentWeek, placeWeek, weekLabel } from "./week";
import { WeekGrid } from "./WeekGrid";

const headerButton =
  "inline-flex items-center gap-1 rounded-lg border border-slate-200 bg-white px-2.5 py-1.5 text-sm font-semibold text-slate-700 hover:bg-slate-50 focus-visible:outline focus-visible:outline-2 focus-visible:outline-indigo-600 disabled:opacity-50";

export function TimetablePage() {
  const [monday, setMonday] = useState(() => mondayOf(new Date()));
  const [slide, setSlide] = useState<"left" | "right" | null>(null);
  const [open, setOpen] = useState<{ placed: PlacedItem; click: { x: number; y: number } } | null>(null);
  const [firstLoad, setFirstLoad] = useState(true);
  const [exporting, setExporting] = useState(false);
  const mondayIso = isoDay(monday);
  const week = useTimetableWeek(mondayIso);
  const data = useDataAccess();
  const api = useApi();
  const { showError, showSuccess } = useToast();
  // The terms feed the week picker; without them it has no term chips.
  const periods = useSchoolTerms();
  const wide = useAtLeast("md");
  const xl = useAtLeast("xl");

  useEffect(() => {
    if (week.status === "success" || week.status === "error") setFirstLoad(false);
  }, [week.status]);

  // The current moment is taken when the lessons change (the screen does not tick).
  const now = useMemo(() => new Date(), [week.placed]);
  const columns = useMemo(() => placeWeek(week.placed), [week.placed]);
  const current = isCurrentWeek(monday, now);

  const move = (days: number) => {
    setOpen(null);
    setSlide(days > 0 ? "right" : "left");
    setMonday((m) => addDays(m, days));
  };
  const onDiarySaved = useCallback(
    (lessonId: string) =>
      week.setData((items) =>
        items.map((i) => (i.id === lessonId && i.is === "lesson" && !i.lessonResourceID ? { ...i, lessonResourceID: "saved" } : i)),
      ),
    [week],
  );
  const onExport = async () => {
    setExporting(true);
    try {
      if (await exportWeek(mondayIso, data.native, api)) showSuccess("Semaine exportée");
    } catch (error) {
      showError(error);
    } finally {
      setExporting(false);
    }
  };

  const viewProps = {
    monday,
    columns,
    now,
    weekIsCurrent: current,
    onOpen: (placed: PlacedItem, click: { x: number; y: number }) => setOpen({ placed, click }),
  };

  return (
    <div className="flex h-full flex-col">
      <header className="sticky top-0 z-20 flex flex-wrap items-center gap-2 border-b border-slate-200 bg-slate-50/95 px-3 py-2 backdrop-blur md:px-6">
        <button type="button" className={headerButton} aria-label="Semaine précédente" onClick={() => move(-7)}>
          <ChevronLeftIcon size={18} aria-hidden="true" />
        </button>
        <WeekPicker
          selectedMonday={monday}
          periods={periods}
          onSelect={(picked) => {
            if (picked.getTime() === monday.getTime()) return;
            setOpen(null);
            setSlide(picked.getTime() > monday.getTime() ? "right" : "left");
            setMonday(picked);
          }}
        />
        <h2 className="min-w-0 text-base font-semibold text-slate-900 outline-none md:text-lg">{weekLabel(monday)}</h2>
        {!current && (
          <button
            type="button"
            className={headerButton}
            onClick={() => {
              setOpen(null);
              setSlide(monday.getTime() < mondayOf(new Date()).getTime() ? "right" : "left");
              setMonday(mondayOf(new Date()));
            }}
          >
            Aujourd'hui
          </button>
        )}
        <button type="button" className={headerButton} aria-label="Semaine suivante" onClick={() => move(7)}>
          <ChevronRightIcon size={18} aria-hidden="true" />
        </button>
        <button type="button" className={headerButton + " ml-auto"} onClick={onExport} disabled={exporting}>
          <DownloadIcon />
          <span>Exporter la semaine</span>
        </button>
      </header>

      <div className="min-h-0 flex-1 overflow-auto p-3 md:p-6">
        {firstLoad ? (
          <LoadingIndicator text="Chargement de l'emploi du temps..." />
        ) : week.error ? (
          <ErrorPanel error={week.error} onRetry={week.reload} />
        ) : week.status === "loading" ? (
          <LoadingIndicator />
        ) : (
          <SwipeContainer onLeft={() => move(7)} onRight={() => move(-7)}>
            <div key={mondayIso} className={"h-full " + slideClass(slide)}>
              {wide ? <WeekGrid {...viewProps} wide={xl} /> : <DayCards {...viewProps} />}
            </div>
          </SwipeContainer>
        )}
      </div>

      {open && (
        <LessonPopover
          key={open.placed.item.id + open.placed.start.getTime()}
          placed={open.placed}
          click={open.click}
          now={now}
          onClose={() => setOpen(null)}
          onDiarySaved={onDiarySaved}
        />
      )}
    </div>
  );
}

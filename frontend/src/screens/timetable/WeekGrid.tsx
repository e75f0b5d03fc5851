/** A week as a time grid (wide windows): hour gutter, five day columns, the lesson blocks. */
import { addDays, sameDay } from "../../ui/dates";
import { DiaryIcon } from "./icons";
import { itemCanceled, itemGroups, itemHasDiary, itemPalette, itemRooms, itemStatus, itemTeachers, itemTitle } from "./lessonText";
import { CANCELED_STYLE } from "../../ui/palette";
import type { PlacedItem } from "./useTimetableWeek";
import { currentTimeLine, DAY_NAMES, HOUR_LABELS, isCurrentLesson, lessonBox, openingPoint, statusPill } from "./week";

export interface WeekViewProps {
  monday: Date;
  columns: PlacedItem[][];
  /** The moment the lessons were placed (the screen does not tick). */
  now: Date;
  weekIsCurrent: boolean;
  onOpen: (placed: PlacedItem, click: { x: number; y: number }) => void;
}

export function WeekGrid({ monday, columns, now, weekIsCurrent, onOpen, wide }: WeekViewProps & { wide: boolean }) {
  const line = currentTimeLine(monday, now);
  return (
    <div className="flex min-h-full flex-col rounded-xl border border-slate-200 bg-white">
      <div className="sticky top-0 z-10 grid grid-cols-[50px_repeat(5,minmax(0,1fr))] rounded-t-xl border-b border-slate-200 bg-white">
        <div />
        {DAY_NAMES.map((name, i) => {
          const day = addDays(monday, i);
          const today = sameDay(day, now);
          return (
            <div key={name} className="px-1 py-2 text-center">
              <div
                className={
                  "mx-auto inline-flex flex-col items-center rounded-lg px-3 py-1 " +
                  (today ? "bg-blue-600 text-white" : "text-slate-700")
                }
                aria-current={today ? "date" : undefined}
              >
                <span className="text-sm font-semibold">{name}</span>
                <span className={"text-xs " + (today ? "text-blue-50" : "text-slate-500")}>{day.getDate()}</span>
              </div>
            </div>
          );
        })}
      </div>
      {/* At least 300 px, else the window's height below the header (a lesson stays readable). */}
      <div className="relative mb-3 mt-4 grid min-h-[max(300px,calc(100vh-230px))] flex-1 grid-cols-[50px_repeat(5,minmax(0,1fr))]">
        <div className="relative">
          {HOUR_LABELS.map((h) => (
            <span key={h.label} className="absolute right-2 -translate-y-1/2 text-xs text-slate-500" style={{ top: `${h.top}%` }}>
              {h.label}
            </span>
          ))}
        </div>
        {columns.map((column, i) => {
          const today = sameDay(addDays(monday, i), now);
          return (
            <div key={i} className={"relative border-l border-slate-100 " + (today ? "bg-blue-50/40" : "")}>
              {HOUR_LABELS.map((h) => (
                <div key={h.label} className="absolute inset-x-0 border-t border-slate-100" style={{ top: `${h.top}%` }} />
              ))}
              {column.map((p) => (
                <LessonBlock
                  key={p.item.id + p.start.getTime()}
                  placed={p}
                  current={isCurrentLesson({ ...p, canceled: itemCanceled(p.item) }, now, weekIsCurrent)}
                  wide={wide}
                  onOpen={onOpen}
                />
              ))}
              {line && line.column === i && (
                <div className="pointer-events-none absolute inset-x-0 z-10" style={{ top: `${line.top}%` }} aria-hidden="true">
                  <div className="absolute -left-1 -top-1 h-2 w-2 rounded-full bg-red-500" />
                  <div className="border-t-2 border-red-500" />
                </div>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}

function LessonBlock({
  placed,
  current,
  wide,
  onOpen,
}: {
  placed: PlacedItem;
  current: boolean;
  wide: boolean;
  onOpen: WeekViewProps["onOpen"];
}) {
  const { item, start, end } = placed;
  const box = lessonBox(start, end);
  const canceled = itemCanceled(item);
  const style = canceled ? CANCELED_STYLE : itemPalette(item);
  const status = itemStatus(item);
  const lines = [itemGroups(item).join(", "), itemRooms(item).join(", "), itemTeachers(item).join(", ")].filter(Boolean);
  return (
    <button
      type="button"
      data-lesson={item.id}
      onClick={(e) => onOpen(placed, openingPoint(e))}
      className={
        // Lines that do not fit the block's height wrap into a second column outside it: a short
        // lesson shows its first lines whole rather than a last one cut through.
        "absolute inset-x-1 flex flex-col flex-wrap content-start gap-x-4 overflow-hidden rounded-md border border-l-4 px-1.5 pt-0.5 text-left text-xs leading-[1.15] shadow-sm transition " +
        style.block +
        " " +
        style.leftBorder +
        " " +
        style.hover +
        (current ? " z-[5] ring-2 ring-blue-500 shadow-lg shadow-blue-200" : "")
      }
      style={{ top: `${box.top}%`, height: `${box.height}%` }}
    >
      {/* The marker floats (out of the flow, so a canceled lesson's strike does not cross it). */}
      <span className="flow-root w-full">
        {status &&
          (wide ? (
            <span title={status} className="float-right ml-1 rounded-full bg-amber-100 px-1.5 text-[10px] font-semibold text-amber-800 no-underline">
              {statusPill(status)}
            </span>
          ) : (
            <span title={status} className="float-right ml-1 mt-0.5 h-2 w-2 rounded-full bg-amber-500" />
          ))}
        <span className="block truncate font-semibold">{itemTitle(item)}</span>
      </span>
      {lines.map((line, i) => (
        <span key={i} className="block w-full truncate">
          {line}
        </span>
      ))}
      {itemHasDiary(item) && (
        <span className="absolute bottom-1 right-1" title="Cahier de textes rempli">
          <DiaryIcon />
        </span>
      )}
    </button>
  );
}

/** A week as one card per day (narrow windows). */
import { addDays, sameDay } from "../../ui/dates";
import { timeRange } from "../../ui/lessonLinks";
import { DiaryIcon } from "./icons";
import { itemCanceled, itemGroups, itemHasDiary, itemPalette, itemRooms, itemStatus, itemTeachers, itemTitle } from "./lessonText";
import { CANCELED_STYLE } from "../../ui/palette";
import type { WeekViewProps } from "./WeekGrid";
import { isCurrentLesson, openingPoint, SHORT_DAY_NAMES } from "./week";

export function DayCards({ monday, columns, now, weekIsCurrent, onOpen }: WeekViewProps) {
  return (
    <div className="space-y-3">
      {columns.map((column, i) => {
        const day = addDays(monday, i);
        const today = sameDay(day, now);
        return (
          <section key={i} className="rounded-xl border border-slate-200 bg-white p-3" aria-label={`${SHORT_DAY_NAMES[i]} ${day.getDate()}`}>
            <h3 className="mb-2 flex items-center gap-2 text-sm font-semibold text-slate-800">
              {SHORT_DAY_NAMES[i]} {day.getDate()}
              {today && <span className="rounded-full bg-blue-600 px-2 py-0.5 text-xs font-semibold text-white">Aujourd'hui</span>}
            </h3>
            {column.length === 0 ? (
              <p className="text-sm text-slate-500">Aucun cours</p>
            ) : (
              <ul className="space-y-2">
                {column.map((p) => {
                  const { item } = p;
                  const canceled = itemCanceled(item);
                  const style = canceled ? CANCELED_STYLE : itemPalette(item);
                  const status = itemStatus(item);
                  const current = isCurrentLesson({ ...p, canceled }, now, weekIsCurrent);
                  const details = [itemGroups(item).join(", "), itemRooms(item).join(", "), itemTeachers(item).join(", ")].filter(Boolean);
                  return (
                    <li key={item.id + p.start.getTime()}>
                      <button
                        type="button"
                        data-lesson={item.id}
                        onClick={(e) => onOpen(p, openingPoint(e))}
                        className={
                          "w-full rounded-lg border border-l-4 px-3 py-2 text-left text-sm " +
                          style.block +
                          " " +
                          style.leftBorder +
                          " " +
                          style.hover +
                          (current ? " ring-2 ring-blue-500 shadow-lg shadow-blue-200" : "")
                        }
                      >
                        <span className="flex items-center gap-1.5 font-semibold">
                          <span className="truncate">{itemTitle(item)}</span>
                          {itemHasDiary(item) && <DiaryIcon className="shrink-0" />}
                        </span>
                        <span className="block text-xs">{timeRange(p.start, p.end)}</span>
                        {details.length > 0 && <span className="block truncate text-xs">{details.join(" · ")}</span>}
                        {status && (
                          <span className="mt-1 inline-block rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-800 no-underline">
                            {status}
                          </span>
                        )}
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
          </section>
        );
      })}
    </div>
  );
}

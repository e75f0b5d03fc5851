/**
 * The lesson popover: details, "Appel" and "Cahier de textes" (the inline diary editor), placed
 * at the click and kept inside the window. Closing it (button, press outside, Escape) first
 * saves pending diary edits and stays open when that save fails.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { CloseIcon } from "../../shell/icons";
import { EntityLink, isInsideEntityMenu } from "../../ui/EntityMenu";
import { trapTab } from "../../ui/focus";
import { useDialogFocus } from "../../ui/useDialogFocus";
import { clearViewport } from "../../ui/viewport";
import { attendanceLink, diaryLink, timeRange } from "../../ui/lessonLinks";
import { DiaryEditor, type DiaryEditorHandle } from "./DiaryEditor";
import { itemCanceled, itemGroups, itemHasDiary, itemRooms, itemStaff, itemStatus, itemTeachers, itemTitle } from "./lessonText";
import type { PlacedItem } from "./useTimetableWeek";
import { canEditDiary, canTakeRollCall, durationText, POPOVER_WIDTH, popoverPosition, type WorkRules } from "./week";

export function LessonPopover({
  placed,
  click,
  now,
  onClose,
  onDiarySaved,
}: {
  placed: PlacedItem;
  click: { x: number; y: number };
  now: Date;
  onClose: () => void;
  onDiarySaved: (lessonId: string) => void;
}) {
  const { item, start, end } = placed;
  const navigate = useNavigate();
  const panel = useRef<HTMLDivElement>(null);
  const editor = useRef<DiaryEditorHandle>(null);
  const [position, setPosition] = useState<{ left: number; top: number; maxHeight: number } | null>(null);
  const [editing, setEditing] = useState(false);
  const rules = (item.is === "lesson" ? item : {}) as WorkRules;
  const appel = canTakeRollCall(rules, start, now);
  const cahier = canEditDiary(rules);
  const status = itemStatus(item);

  // Measured before being shown, and placed again whenever its size changes.
  useLayoutEffect(() => {
    const el = panel.current;
    if (!el) return;
    // Above the narrow layout's bottom bar, scrolling inside when taller than the room left.
    const place = () => {
      const view = clearViewport();
      setPosition({ ...popoverPosition(click, el.offsetHeight, view), maxHeight: view.height - 16 });
    };
    place();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(place);
    observer?.observe(el);
    window.addEventListener("resize", place);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", place);
    };
  }, [click]);

  const saveThen = useCallback(async (then: () => void) => {
    if (!editor.current || (await editor.current.save())) then();
  }, []);
  const close = useCallback(() => void saveThen(onClose), [saveThen, onClose]);
  // In once placed, back to the lesson on closing.
  useDialogFocus(panel, { shown: position !== null });

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") close();
    };
    const onPress = (e: MouseEvent) => {
      const target = e.target as Element | null;
      if (!target || panel.current?.contains(target) || isInsideEntityMenu(target)) return;
      close();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("mousedown", onPress);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("mousedown", onPress);
    };
  }, [close]);

  const groups = itemGroups(item);
  const rooms = itemRooms(item);
  const hasDiary = itemHasDiary(item);
  const day = start;
  return (
    <div
      ref={panel}
      role="dialog"
      aria-label={itemTitle(item)}
      onKeyDown={(event) => trapTab(event, panel.current!)}
      className="fixed z-50 overflow-y-auto rounded-xl border border-slate-200 bg-white p-4 shadow-xl"
      style={{
        width: POPOVER_WIDTH,
        maxHeight: position?.maxHeight,
        left: position?.left ?? 0,
        top: position?.top ?? 0,
        visibility: position ? "visible" : "hidden",
      }}
    >
      <div className="mb-3 flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <h2 className="truncate text-base font-semibold text-slate-900">{itemTitle(item)}</h2>
          {status ? (
            <span className="mt-1 inline-block rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-800">{status}</span>
          ) : (
            itemCanceled(item) && (
              <span className="mt-1 inline-block rounded-full bg-red-100 px-2 py-0.5 text-xs font-semibold text-red-700">Cours annulé</span>
            )
          )}
        </div>
        <button type="button" aria-label="Fermer" onClick={close} className="rounded-md p-1 text-slate-500 hover:bg-slate-100">
          <CloseIcon size={18} aria-hidden="true" />
        </button>
      </div>

      {editing && item.is === "lesson" ? (
        <DiaryEditor
          ref={editor}
          lessonId={String(item.id)}
          weekNumber={item.weekNumber ?? 0}
          onSaved={() => onDiarySaved(item.id)}
          onSeeAll={() => {
            onClose();
            navigate(diaryLink(item.id, day));
          }}
        />
      ) : (
        <div className="space-y-1 text-sm text-slate-700">
          <div>
            {timeRange(start, end)} <span className="text-slate-500">({durationText(start, end)})</span>
          </div>
          {groups.length > 0 && (
            <div className="font-semibold">
              <EntityLink entity={{ name: groups.join(", "), kind: "class" }} />
            </div>
          )}
          {rooms.length > 0 && <div>Salle {rooms.join(", ")}</div>}
          {itemTeachers(item).length > 0 && <div>{itemTeachers(item).join(", ")}</div>}
          {itemStaff(item).length > 0 && <div>{itemStaff(item).join(", ")}</div>}
        </div>
      )}

      <div className="mt-4 flex gap-2">
        <button
          type="button"
          disabled={!appel}
          onClick={() => {
            onClose();
            navigate(attendanceLink(item.is === "lesson" ? item : {}, start, end));
          }}
          className="flex-1 rounded-lg bg-indigo-600 px-3 py-2 text-sm font-semibold text-white hover:bg-indigo-700 disabled:cursor-not-allowed disabled:bg-slate-200 disabled:text-slate-500"
        >
          Appel
        </button>
        <button
          type="button"
          disabled={!cahier}
          aria-pressed={editing}
          onClick={() => (editing ? void saveThen(() => setEditing(false)) : setEditing(true))}
          className={
            "flex-1 rounded-lg border px-3 py-2 text-sm font-semibold disabled:cursor-not-allowed disabled:border-slate-200 disabled:bg-slate-100 disabled:text-slate-400 " +
            (editing
              ? hasDiary
                ? "border-emerald-600 bg-emerald-600 text-white hover:bg-emerald-700"
                : "border-indigo-600 bg-indigo-600 text-white hover:bg-indigo-700"
              : hasDiary
                ? "border-emerald-300 bg-emerald-50 text-emerald-800 hover:bg-emerald-100"
                : "border-slate-300 bg-white text-slate-700 hover:bg-slate-50")
          }
        >
          Cahier de textes
        </button>
      </div>
    </div>
  );
}

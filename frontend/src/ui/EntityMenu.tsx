/**
 * A student, teacher or class name that opens a small menu: report card, grades, evolution,
 * message. Class names are drawn in their palette colour, other names as blue links; a name
 * with nothing to offer (a class on the gradebook) is plain text.
 *
 *   <EntityLink entity={{ name: "Marie Curie", kind: "student", className: "4B", classId: "c4b" }} />
 *
 * The menu closes on a press outside it, Escape or any scroll. Popovers that close on a press
 * outside themselves should ignore presses inside a menu: `isInsideEntityMenu(event.target)`.
 */
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useLocation, useNavigate } from "react-router-dom";
import { GradesIcon, MessageIcon, ReportIcon } from "../shell/icons";
import { useCompose, useStatisticsDialogs } from "./appDialogs";
import { confirmLeave } from "./leaveGuard";
import { focusFirstItem, menuKeyDown } from "./menuKeys";
import { entityMenuItems, MENU_WIDTH, placeMenu, type Entity, type EntityMenuItem } from "./entityMenu";
import { paletteFor } from "./palette";

const MENU_ATTRIBUTE = "data-entity-menu";

export function isInsideEntityMenu(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest("[" + MENU_ATTRIBUTE + "]") !== null;
}

const ChartIcon = ({ size = 16 }: { size?: number }) => (
  <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    <path d="M3 3v18h18" />
    <path d="m7 15 4-4 3 3 5-6" />
  </svg>
);

const ICONS: Record<EntityMenuItem["icon"], ReactNode> = {
  report: <ReportIcon size={16} aria-hidden="true" />,
  grades: <GradesIcon size={16} aria-hidden="true" />,
  chart: <ChartIcon />,
  message: <MessageIcon size={16} aria-hidden="true" />,
};

export function EntityLink({ entity, className = "" }: { entity: Entity; className?: string }) {
  const { pathname } = useLocation();
  const items = entityMenuItems(entity, pathname);
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);

  if (items.length === 0) return <span className={className}>{entity.name}</span>;

  const look =
    entity.kind === "class"
      ? `${paletteFor(entity.name).text} ${paletteFor(entity.name).hover} rounded px-0.5`
      : "text-blue-700 hover:underline";
  return (
    <>
      <button
        ref={anchor}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={(event) => {
          event.stopPropagation();
          setOpen((value) => !value);
        }}
        className={`inline font-semibold focus-visible:outline focus-visible:outline-2 focus-visible:outline-indigo-600 ${look} ${className}`}
      >
        {entity.name}
      </button>
      {open && anchor.current && (
        <EntityMenu
          entity={entity}
          items={items}
          anchor={anchor.current}
          onClose={(refocus) => {
            setOpen(false);
            if (refocus) anchor.current?.focus();
          }}
        />
      )}
    </>
  );
}

function EntityMenu({
  entity,
  items,
  anchor,
  onClose,
}: {
  entity: Entity;
  items: EntityMenuItem[];
  anchor: HTMLElement;
  onClose: (refocus: boolean) => void;
}) {
  const menu = useRef<HTMLDivElement>(null);
  const navigate = useNavigate();
  const { openStudentStats } = useStatisticsDialogs();
  const { openCompose } = useCompose();
  const [position, setPosition] = useState(() =>
    placeMenu(anchor.getBoundingClientRect(), { width: MENU_WIDTH, height: items.length * 40 + 8 }, viewport()),
  );
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Once drawn, place it again with its real size.
  useLayoutEffect(() => {
    const box = menu.current!.getBoundingClientRect();
    setPosition(placeMenu(anchor.getBoundingClientRect(), { width: box.width, height: box.height }, viewport()));
    focusFirstItem(menu.current);
  }, [anchor]);

  useEffect(() => {
    const onPress = (event: MouseEvent | TouchEvent) => {
      const target = event.target as Node;
      if (!menu.current?.contains(target) && !anchor.contains(target)) closeRef.current(false);
    };
    const onScroll = (event: Event) => {
      const target = event.target;
      if (!(target instanceof Node && menu.current?.contains(target))) closeRef.current(false);
    };
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("touchstart", onPress, true);
    window.addEventListener("scroll", onScroll, true);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("touchstart", onPress, true);
      window.removeEventListener("scroll", onScroll, true);
    };
  }, [anchor]);

  const run = async (item: EntityMenuItem) => {
    const action = item.action;
    // A dialog opened from here gives the focus back to the name once it closes (the item is gone).
    onClose(action.type !== "navigate");
    // Another page drops a screen's unsaved edits: the screen asks first.
    if (action.type === "navigate") {
      if (await confirmLeave()) navigate(action.to);
    } else if (action.type === "evolution") {
      openStudentStats({ studentName: entity.name, className: entity.className, classId: entity.classId });
    } else {
      openCompose({ directRecipient: { name: entity.name, kind: action.recipientKind } });
    }
  };

  return createPortal(
    <div
      ref={menu}
      {...{ [MENU_ATTRIBUTE]: "" }}
      role="menu"
      aria-label={entity.name}
      style={{ left: position.left, top: position.top, width: MENU_WIDTH }}
      onKeyDown={(event) => menuKeyDown(event, menu.current!, onClose)}
      className="fixed z-[950] rounded-xl border border-slate-200 bg-white py-1 shadow-lg"
    >
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          onClick={() => void run(item)}
          className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm text-slate-800 hover:bg-slate-100 focus:bg-slate-100 focus-visible:-outline-offset-2"
        >
          <span className="text-slate-500">{ICONS[item.icon]}</span>
          {item.label}
        </button>
      ))}
    </div>,
    document.body,
  );
}

const viewport = () => ({ width: window.innerWidth, height: window.innerHeight });

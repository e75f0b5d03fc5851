import { useEffect, useRef, useState } from "react";
import { NavLink, useLocation, useNavigate } from "react-router-dom";
import { useAuthActions } from "../core/auth";
import { useUnread } from "../core/unread";
import { AccessibilityIcon, CheckListIcon, DatabaseIcon, HomeIcon, InfoIcon, LogoutIcon, SettingsIcon } from "./icons";
import { INFO_MENU_ENTRIES, INFO_PATHS, SETTINGS_PATHS, unreadBadgeText } from "./pages";
import { UnreadBadge } from "./UnreadBadge";
import { confirmLeave } from "../ui/leaveGuard";
import { trapTab } from "../ui/focus";
import { BOTTOM_BAR_ATTRIBUTE } from "../ui/viewport";

type MenuKind = "info" | "settings";

const tabClass = (active: boolean) =>
  `relative flex flex-1 flex-col items-center gap-0.5 py-2 text-[11px] font-semibold ${
    active ? "text-indigo-700" : "text-slate-500 hover:text-slate-900"
  }`;

/** Navigation of narrow windows (under 768 px): two entries and two menus. */
export function BottomBar() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const { logoutAction } = useAuthActions();
  const { unreadCount } = useUnread();
  const [menu, setMenu] = useState<MenuKind | null>(null);
  const dialog = useRef<HTMLDivElement>(null);
  // The button that opened the menu: the focus goes back to it when the menu is dismissed.
  const opener = useRef<HTMLButtonElement | null>(null);

  // Any route change closes the menu (the new page takes the focus).
  useEffect(() => setMenu(null), [pathname]);

  const dismiss = () => {
    setMenu(null);
    opener.current?.focus();
  };

  useEffect(() => {
    if (!menu) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setMenu(null);
      opener.current?.focus();
    };
    // Keyboard users land in the opened menu.
    dialog.current?.querySelector<HTMLElement>("a, button:not([disabled])")?.focus();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [menu]);

  const toggle = (kind: MenuKind, button: HTMLButtonElement) => {
    opener.current = button;
    setMenu((current) => (current === kind ? null : kind));
  };
  const infoBadge = unreadBadgeText(unreadCount);

  return (
    <>
      {menu && (
        <>
          <div className="fixed inset-0 z-40 bg-slate-900/30 md:hidden" aria-hidden="true" onClick={dismiss} />
          <div
            ref={dialog}
            role="dialog"
            aria-modal="true"
            aria-label={menu === "info" ? "Menu informations" : "Menu paramètres"}
            // Modal: Tab and Shift+Tab cycle inside until it closes.
            onKeyDown={(event) => trapTab(event, dialog.current!)}
            className="fixed inset-x-2 bottom-[4.5rem] z-50 rounded-2xl border border-slate-200 bg-white p-2 shadow-xl md:hidden"
          >
            {menu === "info" ? (
              <ul>
                {INFO_MENU_ENTRIES.map(({ path, label, Icon, badge }) => (
                  <li key={path}>
                    <NavLink
                      to={path}
                      className={({ isActive }) =>
                        `flex items-center gap-3 rounded-lg px-3 py-2.5 text-sm font-semibold ${isActive ? "bg-indigo-50 text-indigo-700" : "text-slate-700 hover:bg-slate-100"}`
                      }
                    >
                      <Icon />
                      <span className="flex-1">{label}</span>
                      {badge && <UnreadBadge />}
                    </NavLink>
                  </li>
                ))}
              </ul>
            ) : (
              <ul>
                <li>
                  <NavLink
                    to="/accessibility"
                    className={({ isActive }) =>
                      `flex items-center gap-3 rounded-lg px-3 py-2.5 text-sm font-semibold ${isActive ? "bg-indigo-50 text-indigo-700" : "text-slate-700 hover:bg-slate-100"}`
                    }
                  >
                    <AccessibilityIcon />
                    Accessibilité
                  </NavLink>
                </li>
                <li>
                  <button
                    type="button"
                    disabled
                    className="flex w-full cursor-not-allowed items-center gap-3 rounded-lg px-3 py-2.5 text-left text-sm font-semibold text-slate-400"
                  >
                    <DatabaseIcon />
                    <span className="flex-1">Données</span>
                    <span className="text-xs font-medium">Bientôt disponible</span>
                  </button>
                </li>
                <li className="mt-1 border-t border-slate-100 pt-1">
                  <button
                    type="button"
                    onClick={async () => {
                      if (!(await confirmLeave())) return;
                      setMenu(null);
                      await logoutAction();
                      navigate("/");
                    }}
                    className="flex w-full items-center gap-3 rounded-lg px-3 py-2.5 text-left text-sm font-semibold text-red-600 hover:bg-red-50"
                  >
                    <LogoutIcon />
                    Déconnexion
                  </button>
                </li>
              </ul>
            )}
          </div>
        </>
      )}

      <nav
        aria-label="Navigation principale"
        {...{ [BOTTOM_BAR_ATTRIBUTE]: "" }}
        className="fixed inset-x-0 bottom-0 z-50 flex border-t border-slate-200 bg-white pb-[env(safe-area-inset-bottom)] md:hidden"
      >
        <NavLink to="/apercu" className={({ isActive }) => tabClass(isActive)}>
          <HomeIcon />
          Aperçu
        </NavLink>
        <NavLink to="/appel" className={({ isActive }) => tabClass(isActive)}>
          <CheckListIcon />
          Appel
        </NavLink>
        <button
          type="button"
          aria-haspopup="dialog"
          aria-expanded={menu === "info"}
          onClick={(event) => toggle("info", event.currentTarget)}
          className={tabClass(INFO_PATHS.includes(pathname))}
        >
          <InfoIcon />
          Infos
          {infoBadge && (
            <span className="absolute right-1/2 top-1 translate-x-5 rounded-full bg-red-700 px-1.5 text-[10px] font-bold leading-4 text-white">
              {infoBadge}
            </span>
          )}
        </button>
        <button
          type="button"
          aria-haspopup="dialog"
          aria-expanded={menu === "settings"}
          onClick={(event) => toggle("settings", event.currentTarget)}
          className={tabClass(SETTINGS_PATHS.includes(pathname))}
        >
          <SettingsIcon />
          Réglages
        </button>
      </nav>
    </>
  );
}

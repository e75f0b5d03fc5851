import { NavLink, useNavigate } from "react-router-dom";
import { useAuthActions } from "../core/auth";
import { ChevronLeftIcon, ChevronRightIcon, LogoutIcon } from "./icons";
import { SIDE_ENTRIES } from "./pages";
import { ProfileSwitcher } from "./ProfileSwitcher";
import { UnreadBadge } from "./UnreadBadge";
import { confirmLeave } from "../ui/leaveGuard";

/** Navigation of wide windows (768 px and more); collapses to icons. */
export function SideNav({ collapsed, onToggle }: { collapsed: boolean; onToggle: () => void }) {
  const { logoutAction } = useAuthActions();
  const navigate = useNavigate();

  return (
    <nav
      aria-label="Navigation principale"
      className={`hidden shrink-0 flex-col border-r border-slate-200 bg-white transition-[width] duration-200 md:flex ${collapsed ? "w-16" : "w-60"}`}
    >
      <div className={`flex items-center gap-2 px-3 py-4 ${collapsed ? "flex-col" : ""}`}>
        {!collapsed && (
          <>
            <img src="/logo-kavel.svg" alt="" width={32} height={32} className="h-8 w-8" />
            <span className="flex-1 font-display text-lg font-bold text-slate-900">Kavel</span>
          </>
        )}
        <button
          type="button"
          title={collapsed ? "Agrandir" : "Reduire"}
          aria-label={collapsed ? "Agrandir" : "Reduire"}
          onClick={onToggle}
          className="rounded-lg p-1.5 text-slate-500 hover:bg-slate-100 hover:text-slate-800"
        >
          {collapsed ? <ChevronRightIcon /> : <ChevronLeftIcon />}
        </button>
      </div>

      <ul className="flex-1 space-y-1 overflow-y-auto px-2">
        {SIDE_ENTRIES.map(({ path, label, Icon, badge }) => (
          <li key={path}>
            <NavLink
              to={path}
              title={collapsed ? label : undefined}
              aria-label={collapsed ? label : undefined}
              className={({ isActive }) =>
                `relative flex items-center gap-3 rounded-lg px-3 py-2 text-sm font-semibold ${collapsed ? "justify-center" : ""} ${
                  isActive ? "bg-indigo-50 text-indigo-700" : "text-slate-600 hover:bg-slate-100 hover:text-slate-900"
                }`
              }
            >
              <Icon />
              {!collapsed && <span className="flex-1">{label}</span>}
              {badge && <UnreadBadge className={collapsed ? "absolute -right-1 -top-1" : ""} />}
            </NavLink>
          </li>
        ))}
      </ul>

      <div className="space-y-1 border-t border-slate-200 p-2">
        <ProfileSwitcher collapsed={collapsed} />
        <button
          type="button"
          title="Se deconnecter"
          onClick={async () => {
            if (!(await confirmLeave())) return;
            await logoutAction();
            navigate("/");
          }}
          className={`flex w-full items-center gap-3 rounded-lg px-3 py-2 text-sm font-semibold text-slate-600 hover:bg-red-50 hover:text-red-700 ${collapsed ? "justify-center" : ""}`}
        >
          <LogoutIcon />
          {!collapsed && <span>Deconnexion</span>}
        </button>
      </div>
    </nav>
  );
}

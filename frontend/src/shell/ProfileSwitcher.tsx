/** Account switcher of the side navigation. */
import { useEffect, useRef, useState } from "react";
import { Link, useNavigate } from "react-router-dom";
import { useAuth, type ProfileStatus } from "../core/auth";
import { initials } from "../core/initials";
import { isNativeShell } from "../core/platform";
import { failedSwitchPath } from "../login/LoginRoute";
import type { Profile } from "../core/storage";
import { CheckIcon, LogoutIcon, PlusIcon, SettingsIcon, SpinnerIcon } from "./icons";
import { confirmLeave } from "../ui/leaveGuard";

function StatusDot({ status, small = false }: { status: ProfileStatus | undefined; small?: boolean }) {
  const colour =
    status === "connected" ? "bg-teal-500" : status === "connecting" ? "animate-pulse bg-blue-500" : "bg-slate-400";
  const label = status === "connected" ? "connecté" : status === "connecting" ? "connexion en cours" : "déconnecté";
  return (
    <span
      className={`absolute -bottom-0.5 -right-0.5 rounded-full border-2 border-white ${small ? "h-2.5 w-2.5" : "h-3 w-3"} ${colour}`}
      role="img"
      aria-label={label}
      data-status={status ?? "disconnected"}
    />
  );
}

function Avatar({ text, status, small = false }: { text: string; status?: ProfileStatus; small?: boolean }) {
  return (
    <span
      className={`relative inline-flex shrink-0 items-center justify-center rounded-full bg-indigo-100 font-bold text-indigo-700 ${small ? "h-7 w-7 text-[11px]" : "h-9 w-9 text-xs"}`}
    >
      {text}
      {status !== undefined && <StatusDot status={status} small={small} />}
    </span>
  );
}

/** The account list opened by the switcher: a plain disclosure holding buttons, in tab order. */
const ACCOUNTS_PANEL_ID = "kavel-accounts-panel";

const profileInitials = (profile: Profile) => (profile.userName ? initials(profile.userName) : "??");

export function ProfileSwitcher({ collapsed }: { collapsed: boolean }) {
  const {
    user,
    profiles,
    activeProfileId,
    profileStatuses,
    switchProfile,
    reconnectProfile,
    logoutAllAction,
  } = useAuth();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const [switchingId, setSwitchingId] = useState<string | null>(null);
  const container = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: MouseEvent) => {
      if (container.current && !container.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setOpen(false);
      trigger.current?.focus();
    };
    document.addEventListener("mousedown", onPointerDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointerDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  if (!isNativeShell() || profiles.length === 0) {
    const text = initials(user?.name);
    return (
      <Link
        to="/settings"
        title={collapsed ? "Paramètres" : undefined}
        className="flex items-center gap-3 rounded-lg p-2 hover:bg-slate-100"
      >
        <Avatar text={text} />
        {!collapsed && (
          <span className="min-w-0">
            <span className="block truncate text-sm font-semibold text-slate-800">{user?.name}</span>
            <span className="block truncate text-xs text-slate-600">{user?.establishment}</span>
          </span>
        )}
      </Link>
    );
  }

  const active = profiles.find((p) => p.id === activeProfileId);
  const activeStatus = active ? profileStatuses[active.id] : undefined;

  const choose = async (profile: Profile) => {
    if (profile.id === activeProfileId) {
      setOpen(false);
      return;
    }
    if (!(await confirmLeave())) return;
    setSwitchingId(profile.id);
    try {
      await switchProfile(profile.id);
      setOpen(false);
    } catch {
      try {
        await reconnectProfile(profile.id);
        await switchProfile(profile.id);
        setOpen(false);
      } catch {
        // That account's own sign-in, with the failure shown; the other sessions stay live.
        setOpen(false);
        navigate(failedSwitchPath(profile.id));
      }
    } finally {
      setSwitchingId(null);
    }
  };

  const addAccount = async () => {
    if (!(await confirmLeave())) return;
    console.log("[ProfileSwitcher] handleAddAccount called, navigating to /?add=1");
    setOpen(false);
    navigate("/?add=1");
  };

  return (
    <div ref={container} className="relative">
      <button
        ref={trigger}
        id={`${ACCOUNTS_PANEL_ID}-trigger`}
        type="button"
        aria-expanded={open}
        aria-controls={open ? ACCOUNTS_PANEL_ID : undefined}
        title={collapsed ? active?.name || "Changer de profil" : undefined}
        onClick={() => setOpen((value) => !value)}
        className="flex w-full items-center gap-3 rounded-lg p-2 text-left hover:bg-slate-100"
      >
        <Avatar text={active ? profileInitials(active) : "??"} status={activeStatus ?? "disconnected"} />
        {!collapsed && (
          <span className="min-w-0">
            <span className="block truncate text-sm font-semibold text-slate-800">
              {active?.userName || user?.name || "..."}
            </span>
            <span className="block truncate text-xs text-slate-600">{active?.name || user?.establishment}</span>
          </span>
        )}
      </button>
      {open && (
        <div
          id={ACCOUNTS_PANEL_ID}
          role="group"
          aria-labelledby={`${ACCOUNTS_PANEL_ID}-title`}
          className={`absolute z-50 w-64 rounded-xl border border-slate-200 bg-white p-2 shadow-xl ${collapsed ? "bottom-0 left-full ml-2" : "bottom-full left-0 mb-2"}`}
        >
          <p id={`${ACCOUNTS_PANEL_ID}-title`} className="px-2 pb-1 pt-1 text-xs font-bold uppercase tracking-wide text-slate-600">Mes comptes</p>
          {profiles.map((profile) => (
            <button
              key={profile.id}
              type="button"
              onClick={() => void choose(profile)}
              className="flex w-full items-center gap-2 rounded-lg p-2 text-left hover:bg-slate-100"
            >
              <Avatar text={profileInitials(profile)} status={profileStatuses[profile.id] ?? "disconnected"} small />
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm font-semibold text-slate-800">{profile.name}</span>
                <span className="block truncate text-xs text-slate-600">{profile.userName}</span>
              </span>
              {switchingId === profile.id && <SpinnerIcon size={16} className="text-blue-500" />}
              {profile.id === activeProfileId && <CheckIcon size={16} className="text-teal-600" />}
            </button>
          ))}
          <div className="my-1 border-t border-slate-100" />
          <button type="button" onClick={() => void addAccount()} className="flex w-full items-center gap-2 rounded-lg p-2 text-sm hover:bg-slate-100">
            <PlusIcon size={16} /> Ajouter un compte
          </button>
          <button
            type="button"
            onClick={async () => {
              if (!(await confirmLeave())) return;
              setOpen(false);
              navigate("/settings");
            }}
            className="flex w-full items-center gap-2 rounded-lg p-2 text-sm hover:bg-slate-100"
          >
            <SettingsIcon size={16} /> Paramètres
          </button>
          <button
            type="button"
            onClick={async () => {
              if (!(await confirmLeave())) return;
              setOpen(false);
              await logoutAllAction();
              navigate("/");
            }}
            className="flex w-full items-center gap-2 rounded-lg p-2 text-sm text-red-700 hover:bg-red-50"
          >
            <LogoutIcon size={16} /> Tout déconnecter
          </button>
        </div>
      )}
    </div>
  );
}

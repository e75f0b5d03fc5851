import { Link } from "react-router-dom";
import { AccessibilityIcon, ChevronRightIcon, DatabaseIcon } from "./icons";

export function SettingsPage() {
  return (
    <div className="mx-auto flex max-w-xl flex-col gap-3 p-6">
      <h1 className="sr-only">Paramètres</h1>
      <Link
        to="/accessibility"
        className="flex items-center gap-4 rounded-2xl border border-slate-200 bg-white p-4 shadow-sm hover:border-indigo-300 hover:shadow"
      >
        <span className="rounded-xl bg-indigo-50 p-2.5 text-indigo-700">
          <AccessibilityIcon />
        </span>
        <span className="flex-1">
          <span className="block font-semibold text-slate-900">Accessibilité</span>
          <span className="block text-sm text-slate-500">Profil visuel, contrastes et navigation vocale</span>
        </span>
        <ChevronRightIcon className="text-slate-400" />
      </Link>
      <div
        aria-disabled="true"
        className="flex cursor-not-allowed items-center gap-4 rounded-2xl border border-slate-200 bg-slate-50 p-4 opacity-60"
      >
        <span className="rounded-xl bg-slate-100 p-2.5 text-slate-500">
          <DatabaseIcon />
        </span>
        <span className="flex-1">
          <span className="block font-semibold text-slate-700">Données</span>
          <span className="block text-sm text-slate-500">Bientôt disponible</span>
        </span>
      </div>
    </div>
  );
}

/**
 * "/accessibility": the choice of the device's accessibility profile. Each choice is saved at
 * once (and applied to the whole front end through the "a11y-sync" broadcast); "Enregistrer"
 * confirms, or opens the non-sighted mode when that profile is chosen.
 */
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useNavigate } from "react-router-dom";
import { useSettings } from "../../core/settings";
import { NON_SIGHTED_PROFILE, neighbourProfile, PROFILES } from "./profiles";
import { PROFILE_ICONS } from "./ProfileIcons";

/** How long the confirmation stays shown. */
const SAVED_MESSAGE_MS = 2000;

export function AccessibilityPage() {
  const { settings, updateSettings } = useSettings();
  const navigate = useNavigate();
  const selected = Number(settings.accessibilityProfile) || 0;
  const cards = useRef<Record<number, HTMLDivElement | null>>({});
  const [saved, setSaved] = useState(false);

  useEffect(() => {
    if (!saved) return;
    const timer = setTimeout(() => setSaved(false), SAVED_MESSAGE_MS);
    return () => clearTimeout(timer);
  }, [saved]);

  const choose = (value: number, moveFocus = false) => {
    updateSettings({ accessibilityProfile: value });
    if (moveFocus) cards.current[value]?.focus();
  };

  const onKeyDown = (value: number) => (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === " " || event.key === "Spacebar") {
      event.preventDefault();
      choose(value);
      return;
    }
    const next = neighbourProfile(value, event.key);
    if (next === null) return;
    event.preventDefault();
    choose(next, true);
  };

  const save = () => {
    if (selected === NON_SIGHTED_PROFILE) navigate("/blind");
    else setSaved(true);
  };

  return (
    <div className="mx-auto flex max-w-2xl flex-col gap-5 p-6">
      <div>
        <h1 className="font-display text-2xl font-bold text-slate-900">Accessibilité</h1>
        <p className="mt-1 text-slate-600">Le profil choisi s'applique à tout Kavel sur cet appareil.</p>
      </div>
      <div>
        <h2 id="a11y-profile-label" className="mb-3 text-lg font-bold text-slate-900">
          Profil d'accessibilité
        </h2>
        <div role="radiogroup" aria-labelledby="a11y-profile-label" className="grid gap-3 sm:grid-cols-2">
          {PROFILES.map((profile) => {
            const checked = profile.value === selected;
            return (
              <div
                key={profile.value}
                ref={(node) => {
                  cards.current[profile.value] = node;
                }}
                role="radio"
                aria-checked={checked}
                aria-describedby={`a11y-profile-${profile.value}-text`}
                tabIndex={checked ? 0 : -1}
                onClick={() => choose(profile.value)}
                onKeyDown={onKeyDown(profile.value)}
                className={`flex cursor-pointer items-center gap-3 rounded-2xl border-2 bg-white p-4 transition ${
                  checked ? "border-blue-700 bg-blue-50" : "border-slate-300 hover:border-slate-500"
                }`}
              >
                <span className={`shrink-0 rounded-xl p-2 ${checked ? "bg-blue-700 text-white" : "bg-slate-100 text-slate-700"}`}>
                  {PROFILE_ICONS[profile.value]}
                </span>
                <span className="min-w-0 flex-1">
                  <span className="block font-semibold text-slate-900">{profile.title}</span>
                  <span id={`a11y-profile-${profile.value}-text`} className="block text-sm text-slate-600">
                    {profile.description}
                  </span>
                </span>
                <span
                  aria-hidden="true"
                  className={`flex h-5 w-5 shrink-0 items-center justify-center rounded-full border-2 ${checked ? "border-blue-700" : "border-slate-500"}`}
                >
                  {checked && <span className="h-2.5 w-2.5 rounded-full bg-blue-700" />}
                </span>
              </div>
            );
          })}
        </div>
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <button
          type="button"
          onClick={save}
          className="rounded-xl bg-blue-800 px-5 py-2.5 font-semibold text-white shadow hover:bg-blue-900"
        >
          Enregistrer
        </button>
        <p role="status" className="text-sm font-semibold text-green-800">
          {saved ? "Paramètres enregistrés avec succès !" : ""}
        </p>
      </div>
    </div>
  );
}

/**
 * Step "profiles": the saved accounts. A profile with automation waits for its secret code (or
 * shows its lock); the others reconnect when clicked. Sign-in actions wait while another runs.
 */
import { useEffect, useRef, type ReactNode } from "react";
import { useAuthProfiles } from "../../core/auth";
import { focusFirstItem, menuKeyDown } from "../../ui/menuKeys";
import { normalizePronoteUrl } from "../url";
import { formatRemaining } from "../lockout";
import { signingIn } from "../machine";
import { ProgressDisplay } from "../progress";
import { CodeEntry, ErrorLine, Header, MenuItem, secondaryButton, Spinner } from "../ui";
import { hasAutomation } from "../useSignInFlows";
import type { StepProps } from "./stepProps";

export function ProfilesStep({ state, dispatch, flows, progress }: StepProps) {
  const { profiles } = useAuthProfiles();
  const selected = profiles.find((p) => p.id === state.selectedId);
  const selectedAutomated = hasAutomation(selected);
  const locked = selectedAutomated && state.lockRemaining > 0;
  const waiting = signingIn(state);

  return (
    <div>
      <Header />
      {selectedAutomated && !locked ? (
        <CodeEntry code={state.code} onDigit={flows.onCodeDigit} onErase={() => dispatch({ type: "code-erase" })} />
      ) : null}
      {locked && selected ? (
        <div className="mb-3 text-center">
          <p className="text-sm font-medium text-amber-800">Trop de tentatives. Réessayez dans {formatRemaining(state.lockRemaining)}.</p>
          <button
            type="button"
            className={`${secondaryButton} mt-3`}
            disabled={waiting}
            onClick={() => void flows.startEnt(normalizePronoteUrl(selected.pronoteUrl), { automate: false, manualOnly: true })}
          >
            Connexion manuelle
          </button>
        </div>
      ) : null}
      <ErrorLine text={state.codeError} />
      <div className="my-4 flex items-center gap-3 text-xs font-semibold uppercase tracking-wider text-slate-500">
        <span className="h-px flex-1 bg-slate-200" />
        Mes comptes
        <span className="h-px flex-1 bg-slate-200" />
      </div>
      <ul className="space-y-2">
        {profiles.map((profile) => {
          const automated = hasAutomation(profile);
          const isSelected = profile.id === state.selectedId;
          return (
            <li key={profile.id} className="relative" data-menu-for={profile.id}>
              <div
                className={`flex items-center gap-2 rounded-xl border bg-white px-3 py-2.5 transition hover:border-blue-300 ${isSelected ? "border-blue-400" : "border-slate-200"}`}
              >
                {state.renamingId === profile.id ? (
                  <input
                    autoFocus
                    aria-label="Nouveau nom"
                    className="flex-1 rounded-lg border border-slate-300 px-2 py-1"
                    value={state.renameValue}
                    onChange={(e) => dispatch({ type: "field", field: "renameValue", value: e.target.value })}
                    onKeyDown={(e) => {
                      if (e.key === "Enter") void flows.commitRename(profile);
                      if (e.key === "Escape") dispatch({ type: "rename", id: null });
                    }}
                  />
                ) : (
                  <button
                    type="button"
                    className="flex flex-1 items-center gap-3 text-left disabled:cursor-wait"
                    aria-current={isSelected ? "true" : undefined}
                    disabled={waiting}
                    onClick={() => {
                      if (automated) dispatch({ type: "select", id: profile.id });
                      else void flows.connectProfile(profile);
                    }}
                  >
                    {state.switchingId === profile.id ? (
                      <Spinner label="Connexion..." />
                    ) : (
                      <span className={`h-2.5 w-2.5 rounded-full ${isSelected ? "bg-blue-700" : "bg-transparent"}`} aria-hidden="true" />
                    )}
                    <span className="min-w-0">
                      <span className="block truncate font-semibold text-slate-900">{profile.name}</span>
                      <span className="block truncate text-xs text-slate-500">{profile.userName || profile.username}</span>
                    </span>
                  </button>
                )}
                <button
                  type="button"
                  id={`${MENU_ID}-${profile.id}-trigger`}
                  aria-label={`Options de ${profile.name}`}
                  aria-haspopup="menu"
                  aria-expanded={state.menuId === profile.id}
                  aria-controls={state.menuId === profile.id ? `${MENU_ID}-${profile.id}` : undefined}
                  className="rounded-lg px-2 py-1 text-slate-500 hover:bg-slate-100"
                  onClick={() => dispatch({ type: "menu", id: state.menuId === profile.id ? null : profile.id })}
                >
                  ⋯
                </button>
              </div>
              {state.menuId === profile.id ? (
                <RowMenu
                  id={`${MENU_ID}-${profile.id}`}
                  onClose={(refocus) => {
                    dispatch({ type: "menu", id: null });
                    if (refocus) document.getElementById(`${MENU_ID}-${profile.id}-trigger`)?.focus();
                  }}
                >
                  <MenuItem onClick={() => dispatch({ type: "rename", id: profile.id, name: profile.name })}>Renommer</MenuItem>
                  {automated ? (
                    <>
                      <MenuItem
                        disabled={waiting}
                        onClick={() => {
                          dispatch({ type: "menu", id: null });
                          void flows.startEnt(normalizePronoteUrl(profile.pronoteUrl), { automate: false, manualOnly: true });
                        }}
                      >
                        Se connecter manuellement
                      </MenuItem>
                      <MenuItem disabled={waiting} onClick={() => void flows.deleteAutomation(profile)}>
                        Supprimer l'automatisation
                      </MenuItem>
                    </>
                  ) : (
                    <MenuItem
                      disabled={waiting}
                      onClick={() => {
                        dispatch({ type: "menu", id: null });
                        void flows.startEnt(normalizePronoteUrl(profile.pronoteUrl), { automate: true, manualOnly: false });
                      }}
                    >
                      Ajouter l'automatisation
                    </MenuItem>
                  )}
                  <MenuItem danger disabled={waiting} onClick={() => void flows.deleteProfile(profile)}>
                    Supprimer
                  </MenuItem>
                </RowMenu>
              ) : null}
            </li>
          );
        })}
      </ul>
      <ErrorLine text={state.error} />
      {state.busy ? (
        <div className="mt-4">
          <ProgressDisplay progress={progress.progress} status={progress.status} />
        </div>
      ) : null}
      <button type="button" className={`${secondaryButton} mt-4`} disabled={waiting} onClick={() => dispatch({ type: "add-account" })}>
        Ajouter un compte
      </button>
    </div>
  );
}

const MENU_ID = "kavel-profile-menu";

/**
 * A row's menu, under the row in the page's flow (drawn over the next controls, it would hide
 * them): the focus on its first item when it opens, then the menu keys.
 */
function RowMenu({ id, onClose, children }: { id: string; onClose: (refocus: boolean) => void; children: ReactNode }) {
  const menu = useRef<HTMLDivElement>(null);
  useEffect(() => focusFirstItem(menu.current), []);
  return (
    <div
      ref={menu}
      id={id}
      role="menu"
      aria-labelledby={`${id}-trigger`}
      onKeyDown={(event) => menuKeyDown(event, menu.current!, onClose)}
      className="relative z-20 ml-auto mt-1 w-64 max-w-full rounded-xl border border-slate-200 bg-white py-1 shadow-lg"
    >
      {children}
    </div>
  );
}

/** Step "url": the Pronote server address (or the establishment code). */
import { isNativeShell } from "../../core/platform";
import { useAuthProfiles } from "../../core/auth";
import { ErrorLine, fieldClass, Header, HELP_TRIGGER_ATTRIBUTE, linkButton } from "../ui";
import { ProgressOrButton } from "./ProgressOrButton";
import type { StepProps } from "./stepProps";

export function UrlStep({ state, dispatch, flows, progress }: StepProps) {
  const { profiles } = useAuthProfiles();
  const showAccountsLink = state.addMode || (isNativeShell() && profiles.length > 0);
  return (
    <div>
      <Header />
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void flows.submitUrl();
        }}
        noValidate
      >
        <label className="block text-sm font-semibold text-slate-700">
          URL Pronote
          <input
            className={fieldClass}
            type="text"
            inputMode="url"
            autoComplete="url"
            placeholder="UAI ou URL complète"
            value={state.url}
            onChange={(e) => dispatch({ type: "field", field: "url", value: e.target.value })}
            disabled={state.busy}
          />
        </label>
        <ErrorLine text={state.error} />
        <div className="mt-4">
          <ProgressOrButton busy={state.busy} progress={progress} label="Se connecter" />
        </div>
      </form>
      <div className="mt-4 flex items-center justify-between">
        <button
          type="button"
          className={linkButton}
          {...{ [HELP_TRIGGER_ATTRIBUTE]: "" }}
          onClick={() => dispatch({ type: "show-help", shown: true })}
        >
          Besoin d'aide ?
        </button>
        {showAccountsLink ? (
          <button type="button" className={linkButton} onClick={() => dispatch({ type: "go", step: "profiles" })}>
            Mes comptes
          </button>
        ) : null}
      </div>
    </div>
  );
}

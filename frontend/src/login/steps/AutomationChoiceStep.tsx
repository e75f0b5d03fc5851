/** Step "automation-choice": record the ENT sign-in under a code, or sign in by hand. */
import { CodeEntry, ErrorLine, primaryButton, secondaryButton, Title } from "../ui";
import type { StepProps } from "./stepProps";

export function AutomationChoiceStep({ state, dispatch, flows }: StepProps) {
  return (
    <div>
      {state.showCodeEntry ? (
        <>
          <Title>Code secret</Title>
          <p className="mb-4 text-center text-sm text-slate-600">Choisissez un code à 4 chiffres pour protéger vos identifiants.</p>
          <CodeEntry code={state.code} onDigit={flows.onCodeDigit} onErase={() => dispatch({ type: "code-erase" })} />
        </>
      ) : (
        <>
          <Title badge="Beta">Connexion automatique</Title>
          <p className="mt-3 text-center text-sm font-semibold text-slate-800">Souhaitez-vous automatiser vos futures connexions ENT ?</p>
          <p className="mt-2 text-center text-sm text-slate-600">
            Vos actions dans la fenêtre de connexion seront enregistrées et reproduites automatiquement. Cette fonctionnalité est
            expérimentale. En cas de problème, utilisez la connexion manuelle.
          </p>
          <div className="mt-5 space-y-3">
            <button
              type="button"
              className={primaryButton}
              disabled={state.busy}
              onClick={() => dispatch({ type: "code-entry", shown: true })}
            >
              Activer l'automatisation
            </button>
            <button
              type="button"
              className={secondaryButton}
              disabled={state.busy}
              onClick={() => void flows.startEnt(state.url, { automate: false, manualOnly: true })}
            >
              Connexion manuelle
            </button>
          </div>
        </>
      )}
      <ErrorLine text={state.error || state.codeError} />
      <button
        type="button"
        className={`${secondaryButton} mt-3`}
        onClick={() => (state.showCodeEntry ? dispatch({ type: "code-entry", shown: false }) : flows.cancel())}
      >
        Retour
      </button>
    </div>
  );
}

/** Step "cas-loading": the ENT sign-in runs in its window; "Annuler" closes it and stops waiting. */
import { cancelCASWebView } from "../../cas/casWebView";
import { ProgressDisplay } from "../progress";
import { ErrorLine, secondaryButton, Title } from "../ui";
import type { StepProps } from "./stepProps";

export function CasLoadingStep({ state, flows, progress }: StepProps) {
  return (
    <div>
      <Title>Connexion en cours</Title>
      <div className="mt-5">
        <ProgressDisplay progress={progress.progress} status={progress.status} />
      </div>
      <ErrorLine text={state.error} />
      <button
        type="button"
        className={`${secondaryButton} mt-5`}
        onClick={() => {
          // The ENT window goes too: a hidden sign-in must not go on without the teacher.
          void cancelCASWebView();
          flows.cancel();
        }}
      >
        Annuler
      </button>
    </div>
  );
}

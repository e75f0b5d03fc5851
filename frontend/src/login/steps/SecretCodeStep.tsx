/** Step "set-secret-code": the code that protects a recording made without one; "Passer" saves nothing. */
import { CodeEntry, ErrorLine, secondaryButton, Title } from "../ui";
import type { StepProps } from "./stepProps";

export function SecretCodeStep({ state, dispatch, flows }: StepProps) {
  return (
    <div>
      <Title>Code secret</Title>
      <p className="mb-4 text-center text-sm text-slate-600">Choisissez un code à 4 chiffres pour protéger votre connexion automatique.</p>
      <CodeEntry code={state.code} onDigit={flows.onCodeDigit} onErase={() => dispatch({ type: "code-erase" })} />
      <ErrorLine text={state.codeError || state.error} />
      <button type="button" className={`${secondaryButton} mt-4`} onClick={flows.cancel}>
        Passer
      </button>
    </div>
  );
}

/** Step "security-pin": Pronote's mobile security PIN; "Annuler" drops the half-open session. */
import { DigitPad } from "../DigitPad";
import { PIN_LENGTH } from "../machine";
import { DotsField, ErrorLine, secondaryButton, Title } from "../ui";
import { ProgressOrButton } from "./ProgressOrButton";
import type { StepProps } from "./stepProps";

export function PinStep({ state, dispatch, flows, progress }: StepProps) {
  return (
    <div>
      <Title>Validation Pronote</Title>
      <p className="mb-4 text-center text-sm text-slate-600">
        Pronote demande votre <strong>PIN de sécurité mobile</strong> pour autoriser cet appareil.
      </p>
      <DotsField count={state.pin.length} placeholder="PIN Pronote" label="PIN Pronote" />
      <DigitPad
        digits={state.pin}
        maxLength={PIN_LENGTH}
        onDigit={(digit) => dispatch({ type: "pin-digit", digit })}
        onBackspace={() => dispatch({ type: "pin-erase" })}
      />
      <ErrorLine text={state.error} />
      <div className="mt-4">
        <ProgressOrButton busy={state.busy} progress={progress} label="Valider" onClick={() => void flows.submitPin()} />
      </div>
      {!state.busy ? (
        <button type="button" className={`${secondaryButton} mt-3`} onClick={flows.cancel}>
          Annuler
        </button>
      ) : null}
    </div>
  );
}

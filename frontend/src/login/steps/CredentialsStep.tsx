/** Step "credentials": user name, password and (for some ENTs) the birth date. */
import { ErrorLine, fieldClass, secondaryButton, Title } from "../ui";
import { ProgressOrButton } from "./ProgressOrButton";
import type { StepProps } from "./stepProps";

export function CredentialsStep({ state, dispatch, flows, progress }: StepProps) {
  const field = (name: "username" | "password" | "birthDate") => ({
    value: state[name],
    onChange: (e: { target: { value: string } }) => dispatch({ type: "field", field: name, value: e.target.value }),
    disabled: state.busy,
  });
  return (
    <form
      onSubmit={(event) => {
        event.preventDefault();
        void flows.submitCredentials();
      }}
      noValidate
    >
      <Title>Identifiants</Title>
      <p className="mb-4 text-center text-sm text-slate-600">Identifiants ENT ou Pronote</p>
      <label className="mb-3 block text-sm font-semibold text-slate-700">
        Identifiant
        <input className={fieldClass} autoComplete="username" {...field("username")} />
      </label>
      <label className="mb-3 block text-sm font-semibold text-slate-700">
        Mot de passe
        <input className={fieldClass} type="password" autoComplete="current-password" {...field("password")} />
      </label>
      <label className="mb-3 block text-sm font-semibold text-slate-700">
        Date de naissance (si ENT)
        <input className={fieldClass} inputMode="numeric" placeholder="JJMMAAAA (ex: 15031985)" {...field("birthDate")} />
      </label>
      <ErrorLine text={state.error} />
      <div className="mt-4">
        <ProgressOrButton busy={state.busy} progress={progress} label="Se connecter" />
      </div>
      {!state.busy ? (
        <button type="button" className={`${secondaryButton} mt-3`} onClick={flows.cancel}>
          Retour
        </button>
      ) : null}
    </form>
  );
}

/** What every step of the login page receives: the state, its dispatch, the flows and the progress. */
import type { Dispatch } from "react";
import type { LoginEvent, LoginState } from "../machine";
import type { LoginProgress } from "../progress";
import type { SignInFlows } from "../useSignInFlows";

export interface StepProps {
  state: LoginState;
  dispatch: Dispatch<LoginEvent>;
  flows: SignInFlows;
  progress: LoginProgress;
}

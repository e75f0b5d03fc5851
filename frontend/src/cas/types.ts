/** Records shared by the secondary sign-in window, its injected script and the login screen. */

/** One field of a recorded login form. `value` is what the user typed: a secret, never logged. */
export interface CapturedField {
  name: string;
  /** "radio", "checkbox", "select", the input's type, or "text". */
  type: string;
  /** For a checkbox "true" or "false"; otherwise the field's value. */
  value: string;
  /** Radio buttons and checkboxes only. */
  checked?: boolean;
  tagName: string;
  /** Position among the form's input, select and textarea elements. */
  index: number;
}

/** A form submitted or a button clicked in the ENT portal, as recorded for later replay. */
export interface CapturedStep {
  type: "form" | "click";
  url: string;
  /** Form: sorted distinct field names joined with "|"; click: "click:" + text (50 chars). */
  signature: string;
  fields?: CapturedField[];
  formAction?: string;
  clickText?: string;
  clickTag?: string;
  clickHref?: string;
}

/** Payload of the host event "cas-auth-result" (keys in this order). */
export interface CasAuthResult {
  html: string | null;
  ticket: string | null;
  error: string | null;
}

/** What the ENT sign-in hands back to the login screen. */
export type CasSignInOutcome = (
  | { type: "html"; html: string }
  | { type: "ticket"; identifiant: string }
) & {
  deviceUUID: string;
  capturedFormSteps?: CapturedStep[];
};

export type CasProgress = (percent: number, label: string) => void;

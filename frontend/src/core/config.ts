/**
 * Deployment values, fixed when the front end is built (config/deployment.json, see
 * vite-plugins/deployment-config.ts).
 */

export interface DeploymentConfig {
  /** HTTPS origin of the companion web service, used by the native shells. */
  companionOrigin: string;
  /** Sent as "X-Api-Key" on the speech uploads. */
  companionApiKey: string;
  /** Pronote vendor's hosting domain, for establishment codes ("<code>.<domain>"). */
  pronoteHostingDomain: string;
  /** Regional education-authority domain pattern, e.g. "https://*.ac-*.fr". */
  educationAuthorityPattern: string;
  /** Teacher page of the demonstration server and its account. */
  demoServerUrl: string;
  demoUsername: string;
  demoPassword: string;
  /** Fixed identifiers Pronote expects (e.g. `infoMobileApp`, sent with "/infoMobileApp.json"). */
  pronoteGuidConstants: Record<string, string>;
}

declare const __KAVEL_DEPLOYMENT__: Partial<DeploymentConfig> | undefined;

const DEFAULTS: DeploymentConfig = {
  companionOrigin: "",
  companionApiKey: "",
  pronoteHostingDomain: "index-education.net",
  educationAuthorityPattern: "https://*.ac-*.fr",
  demoServerUrl: "",
  demoUsername: "",
  demoPassword: "",
  pronoteGuidConstants: {},
};

export const deploymentConfig: DeploymentConfig = Object.freeze({
  ...DEFAULTS,
  ...(typeof __KAVEL_DEPLOYMENT__ === "undefined" ? {} : __KAVEL_DEPLOYMENT__),
});

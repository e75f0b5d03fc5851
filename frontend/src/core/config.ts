/**
 * Deployment values. On the desktop the host gives them when the page starts
 * (`window.__KAVEL_CONFIG__`): the values the native core runs with, KAVEL_CONFIG override
 * included, so that the page and the core never disagree. A browser build has no host and keeps
 * the values fixed when it was built (config/deployment.json, see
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
}

declare const __KAVEL_DEPLOYMENT__: Partial<DeploymentConfig> | undefined;

declare global {
  interface Window {
    /** Set by the desktop host before the page's scripts run. */
    __KAVEL_CONFIG__?: Partial<DeploymentConfig>;
  }
}

const DEFAULTS: DeploymentConfig = {
  companionOrigin: "",
  companionApiKey: "",
  pronoteHostingDomain: "index-education.net",
  educationAuthorityPattern: "https://*.ac-*.fr",
  demoServerUrl: "",
  demoUsername: "",
  demoPassword: "",
};

/** The host's values when there is a host, else the build's. */
export function resolveDeploymentConfig(
  fromHost: Partial<DeploymentConfig> | undefined,
  fromBuild: Partial<DeploymentConfig> | undefined,
): DeploymentConfig {
  return Object.freeze({ ...DEFAULTS, ...(fromHost ?? fromBuild ?? {}) });
}

export const deploymentConfig: DeploymentConfig = resolveDeploymentConfig(
  typeof window === "undefined" ? undefined : window.__KAVEL_CONFIG__,
  typeof __KAVEL_DEPLOYMENT__ === "undefined" ? undefined : __KAVEL_DEPLOYMENT__,
);

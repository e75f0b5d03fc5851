import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { Plugin } from "vite";

/** Deployment values the front end needs; the rest of config/deployment.json is native-only. */
const FRONT_END_KEYS = [
  "companionOrigin",
  "companionApiKey",
  "pronoteHostingDomain",
  "educationAuthorityPattern",
  "demoServerUrl",
  "demoUsername",
  "demoPassword",
] as const;

function readJson(path: string): Record<string, unknown> {
  return JSON.parse(readFileSync(path, "utf8")) as Record<string, unknown>;
}

/**
 * Feeds config/deployment.json to the page at build time as the constant `__KAVEL_DEPLOYMENT__`
 * (read by src/core/config.ts). KAVEL_CONFIG, when set while building, overrides the keys it has,
 * as it does for the native side.
 */
export function deploymentConfig(): Plugin {
  return {
    name: "kavel-deployment-config",
    config() {
      const merged = readJson(resolve(__dirname, "../../config/deployment.json"));
      const override = process.env.KAVEL_CONFIG;
      if (override) Object.assign(merged, readJson(override));
      const picked: Record<string, unknown> = {};
      for (const key of FRONT_END_KEYS) if (key in merged) picked[key] = merged[key];
      return { define: { __KAVEL_DEPLOYMENT__: JSON.stringify(picked) } };
    },
  };
}

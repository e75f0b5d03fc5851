/** Where the Pronote server of the page lives: URL normalisation and ENT detection. */
import { fetchInfoMobileApp } from "../cas/casWebView";
import { deploymentConfig } from "../core/config";
import { createNativeFetcher } from "../core/fetchers";

const PAGE_FILE = /\/(?:mobile\.)?(?:professeur|eleve|parent|accompagnant|viescolaire)\.html\/?$/i;

/** A Pronote server URL from what the user typed: full address or establishment code. */
export function normalizePronoteUrl(text: string, hostingDomain = deploymentConfig.pronoteHostingDomain): string {
  const trimmed = text.trim();
  if (!/^https?:\/\//i.test(trimmed) && !trimmed.includes(".")) {
    const code = trimmed.replace(/[^A-Za-z0-9]/g, "");
    return code ? `https://${code}.${hostingDomain}/pronote/` : trimmed;
  }
  let url = trimmed;
  const query = url.indexOf("?");
  if (query >= 0) url = url.slice(0, query);
  const hash = url.indexOf("#");
  if (hash >= 0) url = url.slice(0, hash);
  url = url.replace(PAGE_FILE, "/");
  if (!url.endsWith("/")) url += "/";
  if (!/\/pronote\//i.test(url)) url = url.slice(0, -1) + "/pronote/";
  return url;
}

/** True when the server signs teachers in through an ENT portal. */
export async function detectCasServer(url: string): Promise<boolean> {
  try {
    return (await fetchInfoMobileApp(url)).casActif;
  } catch {
    try {
      const response = await createNativeFetcher()({
        url: url.replace(/\/+$/, "") + "/professeur.html",
        redirect: "manual",
      });
      return response.status >= 300 && response.status <= 399;
    } catch {
      return false;
    }
  }
}

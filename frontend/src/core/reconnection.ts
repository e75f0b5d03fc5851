/**
 * Reconnection tokens, in one place. On the desktop the core keeps them in the OS keyring by
 * profile id and the page never sees one: a profile only says whether it has one (`hasToken`,
 * read when the profiles are loaded), and a reconnection names the profile.
 */
import * as native from "./native";
import type { NativeLoginOutcome, RefreshInfo } from "./native";
import type { Profile } from "./storage";

/** Whether the profile holds a reconnection token. */
export const canReconnect = (profile: Profile): boolean => Boolean(profile.hasToken || profile.pronoteToken);

/** Token sign-in of a saved profile; the session registers under the profile's id. */
export const reconnectWithToken = (profile: Profile): Promise<NativeLoginOutcome> =>
  native.nativeReconnectProfile(profile.id, profile.pronoteUrl, profile.username, profile.deviceUUID);

/** Profile fields that a reconnection result updates (the core keeps the renewed token). */
export function changesFromReconnection(result: NativeLoginOutcome): Partial<Profile> {
  const changes: Partial<Profile> = {
    userName: result.user?.name ?? "",
    establishment: result.user?.establishment ?? "",
  };
  const info = result.refreshInfo;
  if (info && info.hasToken) {
    if (info.username) changes.username = info.username;
    if (info.deviceUUID) changes.deviceUUID = info.deviceUUID;
  }
  return changes;
}

/** The token a new sign-in leaves in its profile: none on the desktop (the core keeps it). */
export const tokenOfSignIn = (info: RefreshInfo | null | undefined): string => info?.token || "";

/** What the diagnostics may say about a profile's token: whether there is one. */
export const tokenSummary = (profile: Profile) => ({
  hasToken: canReconnect(profile),
  tokenLen: profile.pronoteToken?.length ?? 0,
});

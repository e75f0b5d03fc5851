/**
 * Reconnection tokens, in one place: whether a profile can reconnect without a password, the
 * token sign-in itself, and which profile fields a sign-in or a reconnection changes. The rest
 * of the front end never reads `pronoteToken` directly, so that moving the tokens out of the
 * page (the core reading them from the keyring by profile id) is an edit of this file.
 */
import * as native from "./native";
import type { NativeLoginOutcome, RefreshInfo } from "./native";
import type { Profile } from "./storage";

/** Whether the profile holds a reconnection token. */
export const canReconnect = (profile: Profile): boolean => Boolean(profile.pronoteToken);

/** Token sign-in of a saved profile; the session registers under the profile's id. */
export const reconnectWithToken = (profile: Profile): Promise<NativeLoginOutcome> =>
  native.nativeReconnectToken(profile.pronoteUrl, profile.username, profile.pronoteToken, profile.deviceUUID, profile.id);

/** Profile fields that a reconnection result updates (the new token when Pronote rotated it). */
export function changesFromReconnection(result: NativeLoginOutcome): Partial<Profile> {
  const changes: Partial<Profile> = {
    userName: result.user?.name ?? "",
    establishment: result.user?.establishment ?? "",
  };
  const info = result.refreshInfo;
  if (info && info.token) {
    changes.pronoteToken = info.token;
    if (info.username) changes.username = info.username;
    if (info.deviceUUID) changes.deviceUUID = info.deviceUUID;
  }
  return changes;
}

/** The token a new sign-in leaves in its profile (the empty text when Pronote gave none). */
export const tokenOfSignIn = (info: RefreshInfo | null | undefined): string => info?.token || "";

/** What the diagnostics may say about a profile's token: whether there is one, and its length. */
export const tokenSummary = (profile: Profile) => ({
  hasToken: Boolean(profile.pronoteToken),
  tokenLen: profile.pronoteToken?.length ?? 0,
});

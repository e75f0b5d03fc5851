/**
 * Which account the page works for. Everything derived from an account (screen data, list
 * caches, counters) is keyed by this identity, so a switch of account drops it or reloads it.
 */
import { useAuthSession } from "./auth";

/** The active profile's id on the native shells, the signed-in user in a browser; null when signed out. */
export function accountIdentity(state: {
  isAuthenticated: boolean;
  activeProfileId: string | null;
  user: { name?: string; establishment?: string } | null;
}): string | null {
  if (!state.isAuthenticated) return null;
  if (state.activeProfileId) return state.activeProfileId;
  return "web:" + (state.user?.name ?? "") + "|" + (state.user?.establishment ?? "");
}

export function useAccountId(): string | null {
  const { isAuthenticated, activeProfileId, user } = useAuthSession();
  return accountIdentity({ isAuthenticated, activeProfileId, user });
}

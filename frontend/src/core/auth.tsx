/**
 * Authentication state of the whole front end: saved profiles, the active one, each one's
 * connection status, and the actions that sign in, switch, reconnect, rename, remove and sign out.
 */
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import * as api from "./api";
import * as native from "./native";
import type { NativeLoginOutcome, RefreshInfo } from "./native";
import { canReconnect, changesFromReconnection, reconnectWithToken, tokenOfSignIn, tokenSummary } from "./reconnection";
import { detectPlatform, isNativeShell } from "./platform";
import {
  addNativeProfile,
  clearLegacySession,
  defaultProfileName,
  loadActiveProfileId,
  loadLegacySession,
  loadNativeProfiles,
  NATIVE_SESSION_MARKER,
  removeNativeProfile,
  saveActiveProfileId,
  saveLegacySession,
  updateNativeProfile,
  type Profile,
  type SessionUser,
} from "./storage";

export type ProfileStatus = "connecting" | "connected" | "disconnected";

/** Who is signed in: what screens read (it changes on sign-in, switch and sign-out only). */
export interface AuthSession {
  token: string | null;
  user: SessionUser | null;
  isAuthenticated: boolean;
  isLoading: boolean;
  activeProfileId: string | null;
}

/** The saved accounts and how each one's connection stands (the login page and the switcher). */
export interface AuthProfiles {
  profiles: Profile[];
  profileStatuses: Record<string, ProfileStatus>;
}

/** The actions; the same functions for the provider's whole life. */
export interface AuthActions {
  /** Same arguments as the companion sign-in (`login` of the API module). */
  loginAction: (...args: Parameters<typeof api.login>) => Promise<unknown>;
  setSessionAction: (token: string, user: SessionUser) => void;
  setNativeSessionAction: (result: NativeLoginOutcome, name?: string) => Promise<void>;
  refreshTokenAction: (token: string) => void;
  logoutAction: () => Promise<void>;
  logoutAllAction: () => Promise<void>;
  switchProfile: (id: string) => Promise<void>;
  removeProfile: (id: string) => Promise<void>;
  renameProfile: (id: string, name: string) => Promise<void>;
  reconnectProfile: (id: string) => Promise<void>;
  refreshProfiles: () => Promise<void>;
  /** The current token, read at call time (a refreshed token applies from the next call on). */
  getToken: () => string | null;
}

export type AuthState = AuthSession & AuthProfiles & AuthActions;

const SessionContext = createContext<AuthSession | null>(null);
const ProfilesContext = createContext<AuthProfiles | null>(null);
const ActionsContext = createContext<AuthActions | null>(null);

function required<T>(value: T | null): T {
  if (!value) throw new Error("useAuth must be used within AuthProvider");
  return value;
}

/** The signed-in account; components using only this do not re-render on status changes. */
export const useAuthSession = (): AuthSession => required(useContext(SessionContext));
export const useAuthProfiles = (): AuthProfiles => required(useContext(ProfilesContext));
/** Stable actions: never causes a re-render by itself. */
export const useAuthActions = (): AuthActions => required(useContext(ActionsContext));

/** Everything at once (re-renders on every change): prefer the three hooks above. */
export function useAuth(): AuthState {
  const session = useContext(SessionContext);
  const profiles = useContext(ProfilesContext);
  const actions = useContext(ActionsContext);
  if (!session || !profiles || !actions) throw new Error("useAuth must be used within AuthProvider");
  return { ...session, ...profiles, ...actions };
}

const deviceStart = (deviceUUID: string | undefined) => (deviceUUID ?? "").slice(0, 8) + "...";

export function AuthProvider({ children }: { children: ReactNode }) {
  const [token, setToken] = useState<string | null>(null);
  const [user, setUser] = useState<SessionUser | null>(null);
  const [isLoading, setIsLoading] = useState(true);
  const [profiles, setProfiles] = useState<Profile[]>([]);
  const [activeProfileId, setActiveProfileId] = useState<string | null>(null);
  const [profileStatuses, setProfileStatuses] = useState<Record<string, ProfileStatus>>({});

  // Actions read the latest values without being rebuilt on every change.
  const tokenRef = useRef<string | null>(null);
  const profilesRef = useRef<Profile[]>([]);
  const activeRef = useRef<string | null>(null);
  const restoreStarted = useRef(false);

  const applyToken = useCallback((value: string | null) => {
    tokenRef.current = value;
    setToken(value);
  }, []);
  const applyProfiles = useCallback((list: Profile[]) => {
    profilesRef.current = list;
    setProfiles(list);
  }, []);
  const applyActive = useCallback((id: string | null) => {
    activeRef.current = id;
    setActiveProfileId(id);
  }, []);
  const setStatus = useCallback((id: string, status: ProfileStatus) => {
    setProfileStatuses((previous) => ({ ...previous, [id]: status }));
  }, []);

  const reloadProfiles = useCallback(async () => {
    const list = await loadNativeProfiles();
    applyProfiles(list);
    return list;
  }, [applyProfiles]);

  /** Makes a profile with a live session the active one. */
  const activate = useCallback(
    async (profile: Profile, sessionUser?: SessionUser) => {
      await native.sessionSelect(profile.id);
      applyActive(profile.id);
      await saveActiveProfileId(profile.id);
      applyToken(NATIVE_SESSION_MARKER);
      setUser(sessionUser ?? { name: profile.userName, establishment: profile.establishment });
    },
    [applyActive, applyToken],
  );

  // Start-up restoration.
  useEffect(() => {
    if (restoreStarted.current) return;
    restoreStarted.current = true;
    (async () => {
      const platform = detectPlatform();
      if (platform === "web") {
        const legacy = loadLegacySession();
        if (legacy) {
          applyToken(legacy.token);
          setUser(legacy.user);
        }
        return;
      }
      console.log("[Auth] Platform:", platform, "| isNative:", true);
      const list = await loadNativeProfiles();
      console.log(
        "[Auth] Loaded profiles:",
        list.length,
        list.map((p) => ({
          id: p.id,
          name: p.name,
          url: p.pronoteUrl,
          ...tokenSummary(p),
          username: p.username,
          deviceUUID: deviceStart(p.deviceUUID),
        })),
      );
      applyProfiles(list);
      if (list.length === 0) {
        console.log("[Auth] No profiles found, showing login");
        return;
      }
      const statuses: Record<string, ProfileStatus> = {};
      for (const p of list) statuses[p.id] = canReconnect(p) ? "connecting" : "disconnected";
      setProfileStatuses(statuses);

      const savedId = await loadActiveProfileId();
      const preferred = list.find((p) => p.id === savedId) ?? list[0];

      const withToken = list.filter(canReconnect);
      const outcomes = await Promise.allSettled(
        withToken.map(async (profile) => {
          const result = await reconnectWithToken(profile);
          const changes = changesFromReconnection(result);
          await updateNativeProfile(profile.id, changes);
          return { id: profile.id, changes, user: result.user };
        }),
      );
      const connected = new Map<string, Partial<Profile>>();
      const finalStatuses = { ...statuses };
      outcomes.forEach((outcome, index) => {
        const profile = withToken[index];
        if (outcome.status === "fulfilled") {
          connected.set(profile.id, outcome.value.changes);
          finalStatuses[profile.id] = "connected";
        } else {
          console.warn("[Auth] Token reconnect failed for " + profile.name + ":", outcome.reason);
          finalStatuses[profile.id] = "disconnected";
        }
      });
      setProfileStatuses(finalStatuses);
      const merged = list.map((p) => (connected.has(p.id) ? { ...p, ...connected.get(p.id) } : p));
      applyProfiles(merged);

      const fallback = merged.find((p) => connected.has(p.id));
      const chosen = connected.has(preferred.id) ? merged.find((p) => p.id === preferred.id) : fallback;
      if (chosen) await activate(chosen);
    })()
      .catch((error) => console.error("[Auth] Start-up restoration failed:", error))
      .finally(() => setIsLoading(false));
  }, [activate, applyProfiles, applyToken]);

  const recordNativeSession = useCallback(
    async (result: NativeLoginOutcome, name?: string, fallback?: { username?: string; deviceUUID?: string }) => {
      const info: RefreshInfo | null | undefined = result.refreshInfo;
      console.log("[Auth] setNativeSessionAction called. refreshInfo:", {
        hasRefreshInfo: Boolean(info),
        hasToken: Boolean(info?.token),
        username: info?.username,
        deviceUUID: deviceStart(info?.deviceUUID),
      });
      const pronoteUrl = result.pronoteUrl;
      const existing = (await loadNativeProfiles()).find((p) => p.pronoteUrl === pronoteUrl);
      const id = existing?.id ?? crypto.randomUUID();
      await native.sessionAdoptDefault(id);
      // Adopting leaves another live account's session current: the new one becomes current.
      await native.sessionSelect(id);

      const sessionUser: SessionUser = { name: result.user?.name ?? "", establishment: result.user?.establishment ?? "" };
      applyToken(NATIVE_SESSION_MARKER);
      setUser(sessionUser);
      saveLegacySession(NATIVE_SESSION_MARKER, sessionUser);

      await addNativeProfile({
        id,
        name: defaultProfileName(name, sessionUser.establishment, sessionUser.name),
        pronoteUrl,
        username: info?.username || fallback?.username || sessionUser.name,
        pronoteToken: tokenOfSignIn(info),
        deviceUUID: info?.deviceUUID || fallback?.deviceUUID || "",
        navigatorIdentifier: info?.navigatorIdentifier || existing?.navigatorIdentifier,
        userName: sessionUser.name,
        establishment: sessionUser.establishment,
      });
      await saveActiveProfileId(id);
      await reloadProfiles();
      applyActive(id);
      setStatus(id, "connected");
    },
    [applyActive, applyToken, reloadProfiles, setStatus],
  );

  const setNativeSessionAction = useCallback(
    (result: NativeLoginOutcome, name?: string) => recordNativeSession(result, name),
    [recordNativeSession],
  );

  const loginAction = useCallback<AuthActions["loginAction"]>(
    async (pronoteUrl, username, password, dateOfBirth, pronotePin, deviceUUID, pronoteToken, pronoteUsername, academy, navigatorIdentifier) => {
      if (isNativeShell()) {
        const result = await native.nativeLoginCredentials(pronoteUrl, username, password, deviceUUID);
        await recordNativeSession({ ...result, pronoteUrl: result.pronoteUrl || pronoteUrl }, undefined, {
          username,
          deviceUUID,
        });
        return result.refreshInfo ?? null;
      }
      const reply = await api.login(
        pronoteUrl,
        username,
        password,
        dateOfBirth,
        pronotePin,
        deviceUUID,
        pronoteToken,
        pronoteUsername,
        academy,
        navigatorIdentifier,
      );
      const sessionUser = (reply.user ?? { name: "", establishment: "" }) as SessionUser;
      const companionToken = typeof reply.token === "string" ? reply.token : "";
      applyToken(companionToken);
      setUser(sessionUser);
      saveLegacySession(companionToken, sessionUser);
      return reply.refreshInfo ?? null;
    },
    [applyToken, recordNativeSession],
  );

  const setSessionAction = useCallback(
    (value: string, sessionUser: SessionUser) => {
      applyToken(value);
      setUser(sessionUser);
      saveLegacySession(value, sessionUser);
    },
    [applyToken],
  );

  const refreshTokenAction = useCallback(
    (value: string) => {
      applyToken(value);
      const legacy = loadLegacySession();
      if (legacy) saveLegacySession(value, legacy.user);
    },
    [applyToken],
  );

  const logoutAction = useCallback(async () => {
    if (isNativeShell()) {
      try {
        await native.nativeLogout();
      } catch (error) {
        console.error("[Auth] Logout failed:", error);
      }
      setProfileStatuses((previous) =>
        Object.fromEntries(Object.keys(previous).map((id) => [id, "disconnected" as ProfileStatus])),
      );
    } else if (tokenRef.current) {
      api.logout(tokenRef.current);
    }
    applyToken(null);
    setUser(null);
    applyActive(null);
    clearLegacySession();
  }, [applyActive, applyToken]);

  const switchProfile = useCallback(
    async (id: string) => {
      const profile = profilesRef.current.find((p) => p.id === id);
      if (!profile) return;
      let live = false;
      try {
        live = await native.sessionHas(id);
      } catch {
        live = false;
      }
      if (live) {
        await activate(profile);
        return;
      }
      if (canReconnect(profile)) {
        setStatus(id, "connecting");
        try {
          const result = await reconnectWithToken(profile);
          if (result.refreshInfo) await updateNativeProfile(id, changesFromReconnection(result));
          const list = await reloadProfiles();
          setStatus(id, "connected");
          await activate(list.find((p) => p.id === id) ?? profile, {
            name: result.user?.name ?? "",
            establishment: result.user?.establishment ?? "",
          });
          return;
        } catch (error) {
          console.warn("[Auth] Token reconnect failed for " + profile.name + ":", error);
        }
      }
      setStatus(id, "disconnected");
      throw new Error("RECONNECTION_FAILED");
    },
    [activate, reloadProfiles, setStatus],
  );

  const reconnectProfile = useCallback(
    async (id: string) => {
      const profile = profilesRef.current.find((p) => p.id === id);
      if (!profile || !canReconnect(profile)) throw new Error("NO_TOKEN");
      setStatus(id, "connecting");
      try {
        const result = await reconnectWithToken(profile);
        if (result.refreshInfo) await updateNativeProfile(id, changesFromReconnection(result));
        await reloadProfiles();
        setStatus(id, "connected");
      } catch (error) {
        console.warn("[Auth] Token reconnect failed for " + profile.name + ":", error);
        setStatus(id, "disconnected");
        throw new Error("RECONNECTION_FAILED");
      }
      // A reconnection registers under the profile and so becomes current natively; keep the
      // active profile's session current.
      const active = activeRef.current;
      if (active && active !== id) await native.sessionSelect(active).catch(() => undefined);
    },
    [reloadProfiles, setStatus],
  );

  const removeProfile = useCallback(
    async (id: string) => {
      await native.sessionRemove(id).catch(() => undefined);
      await removeNativeProfile(id);
      const list = await reloadProfiles();
      setProfileStatuses((previous) => {
        const next = { ...previous };
        delete next[id];
        return next;
      });
      if (activeRef.current !== id) return;
      for (const profile of list) {
        const live = await native.sessionHas(profile.id).catch(() => false);
        if (live) {
          await activate(profile);
          return;
        }
      }
      applyToken(null);
      setUser(null);
      applyActive(null);
    },
    [activate, applyActive, applyToken, reloadProfiles],
  );

  const renameProfile = useCallback(
    async (id: string, name: string) => {
      await updateNativeProfile(id, { name });
      await reloadProfiles();
    },
    [reloadProfiles],
  );

  const refreshProfiles = useCallback(async () => {
    await reloadProfiles();
  }, [reloadProfiles]);

  const getToken = useCallback(() => tokenRef.current, []);

  const isAuthenticated = isNativeShell()
    ? Object.values(profileStatuses).includes("connected")
    : token !== null;

  const session = useMemo<AuthSession>(
    () => ({ token, user, isAuthenticated, isLoading, activeProfileId }),
    [token, user, isAuthenticated, isLoading, activeProfileId],
  );
  const saved = useMemo<AuthProfiles>(() => ({ profiles, profileStatuses }), [profiles, profileStatuses]);
  const actions = useMemo<AuthActions>(
    () => ({
      loginAction,
      setSessionAction,
      setNativeSessionAction,
      refreshTokenAction,
      logoutAction,
      logoutAllAction: logoutAction,
      switchProfile,
      removeProfile,
      renameProfile,
      reconnectProfile,
      refreshProfiles,
      getToken,
    }),
    [
      loginAction,
      setSessionAction,
      setNativeSessionAction,
      refreshTokenAction,
      logoutAction,
      switchProfile,
      removeProfile,
      renameProfile,
      reconnectProfile,
      refreshProfiles,
      getToken,
    ],
  );

  return (
    <ActionsContext.Provider value={actions}>
      <SessionContext.Provider value={session}>
        <ProfilesContext.Provider value={saved}>{children}</ProfilesContext.Provider>
      </SessionContext.Provider>
    </ActionsContext.Provider>
  );
}

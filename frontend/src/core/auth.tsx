/**
 * Authentication state of the whole front end: saved profiles, the active one, each one's
 * connection status, and the actions that sign in, switch, reconnect, rename, remove and sign out.
 */
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import * as api from "./api";
import * as native from "./native";
import type { NativeLoginOutcome, RefreshInfo } from "./native";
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

export interface AuthState {
  token: string | null;
  user: SessionUser | null;
  isAuthenticated: boolean;
  isLoading: boolean;
  profiles: Profile[];
  activeProfileId: string | null;
  profileStatuses: Record<string, ProfileStatus>;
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

const AuthContext = createContext<AuthState | null>(null);

export function useAuth(): AuthState {
  const context = useContext(AuthContext);
  if (!context) throw new Error("useAuth must be used within AuthProvider");
  return context;
}

const deviceStart = (deviceUUID: string | undefined) => (deviceUUID ?? "").slice(0, 8) + "...";

/** Profile fields that a reconnection result updates. */
function changesFromReconnection(result: NativeLoginOutcome): Partial<Profile> {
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

const reconnect = (profile: Profile) =>
  native.nativeReconnectToken(profile.pronoteUrl, profile.username, profile.pronoteToken, profile.deviceUUID, profile.id);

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
          hasToken: Boolean(p.pronoteToken),
          tokenLen: p.pronoteToken?.length ?? 0,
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
      for (const p of list) statuses[p.id] = p.pronoteToken ? "connecting" : "disconnected";
      setProfileStatuses(statuses);

      const savedId = await loadActiveProfileId();
      const preferred = list.find((p) => p.id === savedId) ?? list[0];

      const withToken = list.filter((p) => p.pronoteToken);
      const outcomes = await Promise.allSettled(
        withToken.map(async (profile) => {
          const result = await reconnect(profile);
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

      const sessionUser: SessionUser = { name: result.user?.name ?? "", establishment: result.user?.establishment ?? "" };
      applyToken(NATIVE_SESSION_MARKER);
      setUser(sessionUser);
      saveLegacySession(NATIVE_SESSION_MARKER, sessionUser);

      await addNativeProfile({
        id,
        name: defaultProfileName(name, sessionUser.establishment, sessionUser.name),
        pronoteUrl,
        username: info?.username || fallback?.username || sessionUser.name,
        pronoteToken: info?.token || "",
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

  const loginAction = useCallback<AuthState["loginAction"]>(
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
      if (profile.pronoteToken) {
        setStatus(id, "connecting");
        try {
          const result = await reconnect(profile);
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
      if (!profile || !profile.pronoteToken) throw new Error("NO_TOKEN");
      setStatus(id, "connecting");
      try {
        const result = await reconnect(profile);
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

  const value = useMemo<AuthState>(
    () => ({
      token,
      user,
      isAuthenticated,
      isLoading,
      profiles,
      activeProfileId,
      profileStatuses,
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
      token,
      user,
      isAuthenticated,
      isLoading,
      profiles,
      activeProfileId,
      profileStatuses,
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

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

/**
 * Persistence: the profile store (host store file on the desktop, the shell's preferences on
 * mobile, local storage in a browser) and the web view's local-storage keys.
 *
 * Storage failures are logged and read as absent values; nothing here raises.
 */
import * as native from "./native";
import { detectPlatform } from "./platform";

// ---------------------------------------------------------------------------------------------
// Store primitives

interface PreferencesPlugin {
  get(options: { key: string }): Promise<{ value: string | null }>;
  set(options: { key: string; value: string }): Promise<void>;
  remove(options: { key: string }): Promise<void>;
}

function mobilePreferences(): PreferencesPlugin | undefined {
  const plugins = (window.Capacitor as { Plugins?: { Preferences?: PreferencesPlugin } } | undefined)?.Plugins;
  return plugins?.Preferences;
}

export async function readStoredValue(key: string): Promise<string | null> {
  try {
    const platform = detectPlatform();
    if (platform === "desktop") {
      const value = await native.storeGet(key);
      console.log("[nativeStorage] GET " + key + ":", value === null || value === undefined ? "(null)" : typeof value);
      if (value === null || value === undefined) return null;
      return typeof value === "string" ? value : JSON.stringify(value);
    }
    const preferences = platform === "mobile" ? mobilePreferences() : undefined;
    if (preferences) return (await preferences.get({ key })).value ?? null;
    return localStorage.getItem(key);
  } catch (error) {
    console.error("[nativeStorage] GET " + key + " FAILED:", error);
    return null;
  }
}

export async function writeStoredValue(key: string, value: string): Promise<void> {
  try {
    const platform = detectPlatform();
    if (platform === "desktop") {
      await native.storeSet(key, value);
      await native.storeSave();
      console.log("[nativeStorage] SET " + key + ": OK (" + value.length + " chars)");
      return;
    }
    const preferences = platform === "mobile" ? mobilePreferences() : undefined;
    if (preferences) await preferences.set({ key, value });
    else localStorage.setItem(key, value);
  } catch (error) {
    console.error("[nativeStorage] SET " + key + " FAILED:", error);
  }
}

export async function deleteStoredValue(key: string): Promise<void> {
  try {
    const platform = detectPlatform();
    if (platform === "desktop") {
      await native.storeDelete(key);
      await native.storeSave();
      return;
    }
    const preferences = platform === "mobile" ? mobilePreferences() : undefined;
    if (preferences) await preferences.remove({ key });
    else localStorage.removeItem(key);
  } catch {
    // A value that cannot be deleted is read again later; nothing better to do here.
  }
}

// ---------------------------------------------------------------------------------------------
// Profiles

export interface Profile {
  id: string;
  name: string;
  pronoteUrl: string;
  username: string;
  /**
   * Reconnection token, kept in the page's store on mobile and in a browser only. On the desktop
   * the core keeps it in the OS keyring and the page sees `hasToken` instead.
   */
  pronoteToken: string;
  /** Desktop: whether the core holds a token for this profile (read at load, never stored). */
  hasToken?: boolean;
  deviceUUID: string;
  navigatorIdentifier?: string;
  userName: string;
  establishment: string;
  automationBlob?: string;
  autoFillENT?: boolean;
  entFormSteps?: unknown[];
  pronotePin?: string;
}

export const PROFILES_KEY = "kavel_profiles";
export const ACTIVE_PROFILE_KEY = "kavel_active_profile";
export const LEGACY_CREDENTIALS_KEY = "kavel_credentials";

export interface NativeCredentials {
  pronoteUrl: string;
  username: string;
  pronoteToken: string;
  deviceUUID: string;
  userName: string;
  establishment: string;
}

const str = (value: unknown): string => (typeof value === "string" ? value : "");

/** Display name of a new profile: the given name, else the establishment, the user, a default. */
export function defaultProfileName(given: string | undefined, establishment: string, userName: string): string {
  return given || establishment || userName || "Mon établissement";
}

function profileFromCredentials(credentials: Partial<NativeCredentials>): Profile {
  return {
    id: crypto.randomUUID(),
    name: defaultProfileName(undefined, str(credentials.establishment), str(credentials.userName)),
    pronoteUrl: str(credentials.pronoteUrl),
    username: str(credentials.username),
    pronoteToken: str(credentials.pronoteToken),
    deviceUUID: str(credentials.deviceUUID),
    userName: str(credentials.userName),
    establishment: str(credentials.establishment),
  };
}

/*
 * Reconnection tokens on the desktop never reach the page: the core keeps them in the operating
 * system's credential store under the profile id (and moves any it finds in the store file).
 * The page only learns which profiles have one, and never writes one.
 */
const tokensAreNative = () => detectPlatform() === "desktop";

async function markTokens(list: Profile[]): Promise<Profile[]> {
  if (!tokensAreNative()) return list;
  let present = new Set<string>();
  try {
    present = new Set((await native.tokenPresence(list.map((p) => p.id))).present);
  } catch (error) {
    console.error("[nativeStorage] token presence FAILED:", error);
  }
  return list.map((profile) => ({ ...profile, pronoteToken: "", hasToken: present.has(profile.id) }));
}

function forStore(list: Profile[]): Profile[] {
  if (!tokensAreNative()) return list;
  return list.map((profile) => {
    const stored = { ...profile, pronoteToken: "" };
    delete stored.hasToken;
    return stored;
  });
}

async function forgetTokens(ids: string[]): Promise<void> {
  if (!tokensAreNative()) return;
  for (const id of ids) {
    try {
      await native.tokenForget(id);
    } catch (error) {
      console.error("[nativeStorage] token removal FAILED for profile " + id + ":", error);
    }
  }
}

/*
 * Every operation reads the whole list and writes it back. Start-up reconnections update
 * profiles concurrently, so operations are queued one after the other to avoid lost updates.
 */
let queue: Promise<unknown> = Promise.resolve();
function serialized<T>(operation: () => Promise<T>): Promise<T> {
  const result = queue.then(operation, operation);
  queue = result.catch(() => undefined);
  return result;
}

async function migrateLegacyCredentials(): Promise<void> {
  const legacy = await readStoredValue(LEGACY_CREDENTIALS_KEY);
  if (legacy === null) return;
  try {
    const parsed = JSON.parse(legacy) as Partial<NativeCredentials>;
    if (parsed === null || typeof parsed !== "object") throw new Error("not an object");
    await writeProfiles([profileFromCredentials(parsed)]);
  } catch (error) {
    console.error("[nativeStorage] unreadable " + LEGACY_CREDENTIALS_KEY + ", dropped:", error);
  }
  await deleteStoredValue(LEGACY_CREDENTIALS_KEY);
}

async function readProfiles(): Promise<Profile[]> {
  const raw = await readStoredValue(PROFILES_KEY);
  if (raw === null) return [];
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!Array.isArray(parsed)) return [];
    return markTokens(parsed.filter((p): p is Profile => p !== null && typeof p === "object" && typeof p.id === "string"));
  } catch {
    return [];
  }
}

async function writeProfiles(list: Profile[]): Promise<void> {
  await writeStoredValue(PROFILES_KEY, JSON.stringify(forStore(list)));
}

export const loadNativeProfiles = (): Promise<Profile[]> =>
  serialized(async () => {
    await migrateLegacyCredentials();
    return readProfiles();
  });

export const saveNativeProfiles = (list: Profile[]): Promise<void> => serialized(() => writeProfiles(list));

/** Adds a profile, or merges it into the one with the same Pronote URL (whose id and name stay). */
export const addNativeProfile = (profile: Profile): Promise<void> =>
  serialized(async () => {
    const list = await readProfiles();
    const index = list.findIndex((p) => p.pronoteUrl === profile.pronoteUrl);
    if (index >= 0) list[index] = { ...list[index], ...profile, id: list[index].id, name: list[index].name };
    else list.push(profile);
    await writeProfiles(list);
  });

export const updateNativeProfile = (id: string, changes: Partial<Profile>): Promise<void> =>
  serialized(async () => {
    const list = await readProfiles();
    const index = list.findIndex((p) => p.id === id);
    if (index < 0) return;
    const updated: Profile = { ...list[index], ...changes, id };
    // The older clear-text ENT capture and PIN never outlive a write or removal of the encrypted blob.
    if ("automationBlob" in changes) {
      delete updated.entFormSteps;
      delete updated.pronotePin;
    }
    list[index] = updated;
    await writeProfiles(list);
  });

export const removeNativeProfile = (id: string): Promise<void> =>
  serialized(async () => {
    const list = await readProfiles();
    await writeProfiles(list.filter((p) => p.id !== id));
    await forgetTokens([id]);
  });

export const clearAllNativeProfiles = (): Promise<void> =>
  serialized(async () => {
    const ids = (await readProfiles()).map((p) => p.id);
    await deleteStoredValue(PROFILES_KEY);
    await deleteStoredValue(ACTIVE_PROFILE_KEY);
    await forgetTokens(ids);
  });

export const loadActiveProfileId = (): Promise<string | null> => readStoredValue(ACTIVE_PROFILE_KEY);
export const saveActiveProfileId = (id: string): Promise<void> => writeStoredValue(ACTIVE_PROFILE_KEY, id);

export async function loadNativeCredentials(): Promise<NativeCredentials | null> {
  const list = await loadNativeProfiles();
  if (list.length === 0) return null;
  const activeId = await loadActiveProfileId();
  const profile = list.find((p) => p.id === activeId) ?? list[0];
  const { pronoteUrl, username, pronoteToken, deviceUUID, userName, establishment } = profile;
  return { pronoteUrl, username, pronoteToken, deviceUUID, userName, establishment };
}

export const saveNativeCredentials = (credentials: NativeCredentials): Promise<void> =>
  serialized(async () => {
    const list = await readProfiles();
    const index = list.findIndex((p) => p.pronoteUrl === credentials.pronoteUrl);
    if (index >= 0) {
      const { username, pronoteToken, deviceUUID, userName, establishment } = credentials;
      list[index] = { ...list[index], username, pronoteToken, deviceUUID, userName, establishment };
    } else {
      list.push(profileFromCredentials(credentials));
    }
    await writeProfiles(list);
  });

export const clearNativeCredentials = clearAllNativeProfiles;

// ---------------------------------------------------------------------------------------------
// Local storage of the web view

export const NATIVE_SESSION_MARKER = "__native_session__";
const TOKEN_KEY = "quendel_token";
const USER_KEY = "quendel_user";
const REFRESH_KEY = "quendel_refresh";
const SETTINGS_KEY = "quendel_settings";
const SELECTION_PREFIX = "quendel_selection_";

export interface SessionUser {
  name: string;
  establishment: string;
}

function localGet(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function localSet(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch (error) {
    console.error("[storage] cannot write " + key + ":", error);
  }
}

function localRemove(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // Ignored: the value is simply left behind.
  }
}

function parseObject(raw: string | null): Record<string, unknown> | null {
  if (raw === null) return null;
  try {
    const parsed: unknown = JSON.parse(raw);
    return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function saveLegacySession(token: string, user: SessionUser): void {
  localSet(TOKEN_KEY, token);
  localSet(USER_KEY, JSON.stringify(user));
}

export function loadLegacySession(): { token: string; user: SessionUser } | null {
  const token = localGet(TOKEN_KEY);
  const rawUser = localGet(USER_KEY);
  if (token === null || rawUser === null) return null;
  try {
    return { token, user: JSON.parse(rawUser) as SessionUser };
  } catch {
    return null;
  }
}

export function clearLegacySession(): void {
  localRemove(TOKEN_KEY);
  localRemove(USER_KEY);
}

export interface StoredRefreshInfo {
  token?: string;
  username?: string;
  deviceUUID?: string;
  navigatorIdentifier?: string;
}

export function saveRefreshInfo(pronoteUrl: string, data: StoredRefreshInfo): void {
  try {
    const all = parseObject(localStorage.getItem(REFRESH_KEY)) ?? {};
    all[pronoteUrl] = data;
    localStorage.setItem(REFRESH_KEY, JSON.stringify(all));
  } catch {
    // Only a convenience for the next sign-in.
  }
}

export function loadRefreshInfo(pronoteUrl: string): StoredRefreshInfo | null {
  try {
    const entry = parseObject(localStorage.getItem(REFRESH_KEY))?.[pronoteUrl];
    return entry !== null && typeof entry === "object" ? (entry as StoredRefreshInfo) : null;
  } catch {
    return null;
  }
}

/** "name|establishment" of the recorded user, or null when none is recorded. */
export function accountKey(): string | null {
  const user = parseObject(localGet(USER_KEY));
  if (!user) return null;
  return str(user.name) + "|" + str(user.establishment);
}

const selectionKey = () => SELECTION_PREFIX + (accountKey() ?? "default");

export function loadSelection(): Record<string, unknown> {
  return parseObject(localGet(selectionKey())) ?? {};
}

export function saveSelection(changes: Record<string, unknown>): void {
  localSet(selectionKey(), JSON.stringify({ ...loadSelection(), ...changes }));
}

export interface Settings {
  accessibilityProfile: number;
  voice: string;
  startupMode: string;
  audioDeviceId: string | null;
  [other: string]: unknown;
}

export const DEFAULT_SETTINGS: Settings = {
  accessibilityProfile: 0,
  voice: "Amelie (Francais, femme) - Naturelle",
  startupMode: "text",
  audioDeviceId: null,
};

export function loadSettings(): Settings {
  return { ...DEFAULT_SETTINGS, ...(parseObject(localGet(SETTINGS_KEY)) ?? {}) };
}

export function saveSettings(settings: Settings): void {
  localSet(SETTINGS_KEY, JSON.stringify(settings));
  window.dispatchEvent(new Event("a11y-sync"));
}

const A11Y_ATTRIBUTE: Record<number, string> = { 1: "lowvision", 2: "blind", 3: "dyslexia" };

export function applyAccessibilityAttribute(profile: unknown = loadSettings().accessibilityProfile): void {
  const value = A11Y_ATTRIBUTE[Number(profile)];
  if (value) document.documentElement.setAttribute("data-a11y", value);
  else document.documentElement.removeAttribute("data-a11y");
}

/**
 * The device's accessibility settings for screens: the current record, following every save
 * made anywhere in the front end (each save is broadcast as "a11y-sync").
 */
import { useCallback, useEffect, useState } from "react";
import { DEFAULT_SETTINGS, loadSettings, saveSettings, type Settings } from "./storage";

export interface SettingsAccess {
  settings: Settings;
  /** Merges the changes into the current settings and saves them at once. */
  updateSettings: (changes: Partial<Settings>) => void;
  /** Saves the defaults. */
  resetSettings: () => void;
}

/** The stored settings with the changes merged over them, saved and broadcast. */
export function updateStoredSettings(changes: Partial<Settings>): Settings {
  const next = { ...loadSettings(), ...changes };
  saveSettings(next);
  return next;
}

export function useSettings(): SettingsAccess {
  const [settings, setSettings] = useState<Settings>(loadSettings);
  useEffect(() => {
    const onSync = () => setSettings(loadSettings());
    window.addEventListener("a11y-sync", onSync);
    // A save made between the first draw and this listener is not missed.
    onSync();
    return () => window.removeEventListener("a11y-sync", onSync);
  }, []);
  const updateSettings = useCallback((changes: Partial<Settings>) => void updateStoredSettings(changes), []);
  const resetSettings = useCallback(() => saveSettings({ ...DEFAULT_SETTINGS }), []);
  return { settings, updateSettings, resetSettings };
}

/** A short vibration where the platform offers one (mobile shell, or the web's vibration). */
interface HapticsPlugin {
  impact(options: { style: "LIGHT" | "MEDIUM" }): Promise<void>;
}

export function haptic(style: "light" | "medium"): void {
  try {
    const plugin = (window.Capacitor as { Plugins?: { Haptics?: HapticsPlugin } } | undefined)?.Plugins?.Haptics;
    if (plugin) {
      void plugin.impact({ style: style === "light" ? "LIGHT" : "MEDIUM" }).catch(() => {});
      return;
    }
    if (typeof navigator !== "undefined" && typeof navigator.vibrate === "function") navigator.vibrate(style === "light" ? 10 : 20);
  } catch {
    // No haptics here.
  }
}

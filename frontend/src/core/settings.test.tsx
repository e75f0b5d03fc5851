import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "react";
import { render, type Rendered } from "./testing/render";
import { updateStoredSettings, useSettings, type SettingsAccess } from "./settings";
import { applyAccessibilityAttribute, DEFAULT_SETTINGS, loadSettings } from "./storage";

let view: Rendered | undefined;

beforeEach(() => localStorage.clear());
afterEach(() => {
  view?.unmount();
  view = undefined;
  document.documentElement.removeAttribute("data-a11y");
});

describe("settings merge", () => {
  it("keeps the stored fields the change does not name", () => {
    localStorage.setItem("quendel_settings", JSON.stringify({ voice: "Thomas", accessibilityProfile: 1 }));
    expect(updateStoredSettings({ accessibilityProfile: 3 })).toEqual({ ...DEFAULT_SETTINGS, voice: "Thomas", accessibilityProfile: 3 });
    expect(JSON.parse(localStorage.getItem("quendel_settings")!)).toMatchObject({ voice: "Thomas", accessibilityProfile: 3 });
  });

  it("reads a record without a voice with the default voice", () => {
    localStorage.setItem("quendel_settings", JSON.stringify({ accessibilityProfile: 1 }));
    expect(loadSettings().voice).toBe("Amelie (Francais, femme) - Naturelle");
  });
});

describe("settings broadcast", () => {
  it("tells every reader and the root attribute about each save", () => {
    const readers: SettingsAccess[] = [];
    function Reader({ index }: { index: number }) {
      readers[index] = useSettings();
      return null;
    }
    // The application root's own listener.
    const onSync = () => applyAccessibilityAttribute();
    window.addEventListener("a11y-sync", onSync);
    let events = 0;
    const count = () => events++;
    window.addEventListener("a11y-sync", count);
    try {
      view = render(
        <>
          <Reader index={0} />
          <Reader index={1} />
        </>,
      );
      act(() => readers[0].updateSettings({ accessibilityProfile: 1 }));
      expect(events).toBe(1);
      expect(readers[1].settings.accessibilityProfile).toBe(1);
      expect(document.documentElement.getAttribute("data-a11y")).toBe("lowvision");

      act(() => readers[1].updateSettings({ accessibilityProfile: 3 }));
      expect(readers[0].settings.accessibilityProfile).toBe(3);
      expect(document.documentElement.getAttribute("data-a11y")).toBe("dyslexia");

      act(() => readers[0].resetSettings());
      expect(readers[1].settings).toEqual(DEFAULT_SETTINGS);
      expect(document.documentElement.hasAttribute("data-a11y")).toBe(false);
      expect(events).toBe(3);
    } finally {
      window.removeEventListener("a11y-sync", onSync);
      window.removeEventListener("a11y-sync", count);
    }
  });
});

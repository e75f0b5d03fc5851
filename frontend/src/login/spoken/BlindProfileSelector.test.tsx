import { act } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Profile } from "../../core/storage";
import { render, settle, type Rendered } from "../../core/testing/render";
import { encryptAutomationData } from "../automation";
import { BlindProfileSelector, INTRO_DELAY_MS, type BlindProfileSelectorProps } from "./BlindProfileSelector";
import type { CodeDictation, CodeTranscriber } from "./codeDictation";

// Each code check derives a key (deliberately slow): room for it on a loaded machine.
vi.setConfig({ testTimeout: 30000 });

const CODE = "1357";
let blob = "";
beforeAll(async () => {
  blob = await encryptAutomationData({ entFormSteps: [] }, CODE);
});

const profile = (id: string, name: string, withCode = true): Profile => ({
  id,
  name,
  pronoteUrl: `https://${id}.example/pronote/`,
  username: "u",
  pronoteToken: "",
  hasToken: true,
  deviceUUID: "",
  userName: name,
  establishment: "",
  automationBlob: withCode ? blob : undefined,
});

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
});
beforeEach(() => localStorage.clear());

function mount(overrides: Partial<BlindProfileSelectorProps> = {}) {
  const spoken: string[] = [];
  const props: BlindProfileSelectorProps = {
    profiles: [profile("a", "Collège Jean Moulin"), profile("b", "Lycée Victor Hugo"), profile("c", "École Simone Veil", false)],
    activeProfileId: "b",
    switchProfile: vi.fn(async () => undefined),
    removeProfile: vi.fn(async () => undefined),
    onLeave: vi.fn(),
    speak: vi.fn((text: string) => void spoken.push(text)),
    stopSpeaking: vi.fn(),
    ...overrides,
  };
  view = render(<BlindProfileSelector {...props} />);
  return { props, spoken, root: () => view!.container.querySelector<HTMLElement>("[data-spoken-profiles]")! };
}

const button = (name: string | RegExp) => {
  const found = [...document.querySelectorAll<HTMLButtonElement>("button")].find((b) => {
    const label = b.getAttribute("aria-label") ?? b.textContent ?? "";
    return typeof name === "string" ? label.includes(name) : name.test(label);
  });
  if (!found) throw new Error("no button " + String(name));
  return found;
};
const click = (element: HTMLElement) => act(() => element.click());
const key = (element: HTMLElement, k: string) =>
  act(() => {
    element.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true }));
  });

/** Waits (the key derivation takes a moment) until the condition holds. */
/** Waits (15 s at most: the code's key derivation is slow on a loaded machine) for `condition`. */
async function until(condition: () => boolean, what: string) {
  for (let i = 0; i < 600 && !condition(); i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 25));
    });
  }
  if (!condition()) throw new Error("timed out waiting for " + what);
}

/** Types the digits, submits, and waits for the sentence that answers them. */
async function typeCode(digits: string, spoken: string[]) {
  const before = spoken.length;
  const field = document.querySelector<HTMLInputElement>("#spoken-profile-code")!;
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(field, digits);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await act(async () => {
    field.form!.requestSubmit();
  });
  await until(() => spoken.length > before, "an answer to " + digits);
}

describe("BlindProfileSelector", () => {
  it("starts on the active profile, says the introduction after 400 ms, and moves by arrows with wrapping", async () => {
    vi.useFakeTimers();
    const { spoken, root } = mount();
    expect(root().dataset.selectedProfile).toBe("b");
    expect(root().textContent).toContain("Profil 2 sur 3 — Glissez pour changer");
    await act(async () => vi.advanceTimersByTime(INTRO_DELAY_MS - 1));
    expect(spoken).toEqual([]);
    await act(async () => vi.advanceTimersByTime(1));
    expect(spoken).toEqual([
      "Glissez à gauche ou à droite pour sélectionner le profil désiré, puis cliquez sur la partie supérieure de l'écran pour vous connecter.",
    ]);
    key(root(), "ArrowRight");
    key(root(), "ArrowRight");
    key(root(), "ArrowLeft");
    expect(spoken.slice(1)).toEqual([
      "École Simone Veil. Profil 3 sur 3.",
      "Collège Jean Moulin. Profil 1 sur 3.",
      "École Simone Veil. Profil 3 sur 3.",
    ]);
  });

  it("a right typed code reconnects the profile by its token; a wrong one is counted", async () => {
    const { props, spoken } = mount();
    click(button("Taper le code secret du profil Lycée Victor Hugo"));
    expect(spoken.at(-1)).toBe("Tapez le code secret à 4 chiffres, puis appuyez sur Entrée.");
    expect(props.stopSpeaking).toHaveBeenCalled();
    await typeCode("2468", spoken);
    expect(spoken.at(-1)).toBe("Code incorrect. 3 essais restants.");
    expect(JSON.parse(localStorage.getItem("kavel_lockout_b")!)).toEqual({ attempts: 1 });
    expect(props.switchProfile).not.toHaveBeenCalled();
    await typeCode("24", spoken);
    expect(spoken.at(-1)).toBe("2 chiffres reconnus. Veuillez prononcer 4 chiffres.");
    await typeCode(CODE, spoken);
    expect(spoken.at(-1)).toBe("Code correct. Connexion en cours...");
    expect(props.switchProfile).toHaveBeenCalledWith("b");
    expect(localStorage.getItem("kavel_lockout_b")).toBeNull();
    expect(button("Connexion en cours").textContent).toContain("Connexion en cours...");
  });

  it("a failed reconnection ends the connection state with its sentence", async () => {
    const { spoken } = mount({ switchProfile: vi.fn(async () => Promise.reject(new Error("RECONNECTION_FAILED"))) });
    click(button("Taper le code secret"));
    await typeCode(CODE, spoken);
    expect(spoken.at(-1)).toBe("La reconnexion a échoué. Veuillez vous reconnecter via le mode standard.");
    expect(button("Taper le code secret du profil Lycée").getAttribute("aria-busy")).toBe("false");
  });

  it("a profile without a code says so and asks nothing", async () => {
    const { spoken, root } = mount({ activeProfileId: "c" });
    click(button("Taper le code secret"));
    expect(spoken.at(-1)).toBe("Ce profil n'a pas de code secret configuré. Veuillez le configurer depuis le mode standard.");
    expect(root().querySelector("#spoken-profile-code")).toBeNull();
  });

  it("removal needs a second press, another button cancels it, and the selection stays in the list", async () => {
    const profiles = [profile("a", "Collège"), profile("b", "Lycée")];
    const removeProfile = vi.fn(async () => undefined);
    const { spoken, root } = mount({ profiles, activeProfileId: "b", removeProfile });
    click(button("Suppr."));
    expect(spoken.at(-1)).toBe(
      "Pour confirmer la suppression du profil Lycée, appuyez de nouveau à droite. Appuyez ailleurs pour annuler.",
    );
    click(button("Aide"));
    expect(spoken.at(-1)).toMatch(/^Dans la partie basse de l'écran/);
    expect(button("Suppr.")).toBeTruthy();
    click(button("Suppr."));
    await act(async () => button("Confirmer").click());
    await settle();
    expect(removeProfile).toHaveBeenCalledWith("b");
    expect(spoken.at(-1)).toBe("Profil supprimé.");
    // The route hands the shortened list back: the last profile is selected.
    await act(async () => {
      view!.unmount();
    });
    view = null;
    const after = mount({ profiles: [profiles[0]], activeProfileId: null });
    expect(after.root().dataset.selectedProfile).toBe("a");
    expect(root).toBeTruthy();
  });

  it("with no profile, one button anywhere leads back to the standard interface", async () => {
    vi.useFakeTimers();
    const { props, spoken } = mount({ profiles: [], activeProfileId: null });
    await act(async () => vi.advanceTimersByTime(INTRO_DELAY_MS));
    expect(spoken).toEqual([
      "L'ajout d'un profil doit être réalisé avec une assistance. L'application pourra ensuite être utilisée de façon totalement autonome. Cliquez n'importe où pour revenir au mode standard.",
    ]);
    click(button("Aucun profil configuré"));
    expect(props.onLeave).toHaveBeenCalled();
  });
});

describe("BlindProfileSelector with dictation", () => {
  function dictation(transcript: () => Promise<string>, start: () => Promise<void> = async () => undefined) {
    const cues: string[] = [];
    const made: CodeTranscriber[] = [];
    const d: CodeDictation = {
      available: true,
      microphone: async () => true,
      newTranscriber: () => {
        const t = { start: vi.fn(start), stop: vi.fn(transcript), cancel: vi.fn() };
        made.push(t);
        return t;
      },
      startCue: () => void cues.push("start"),
      stopCue: () => void cues.push("stop"),
      readDigits: (text) => text.replace(/\D/g, "").replace(/un/g, "1"),
    };
    return { d, cues, made };
  }
  // React derives "leave" from "out" towards another element.
  const pointer = (element: HTMLElement, type: string) =>
    act(async () => {
      element.dispatchEvent(
        type === "pointerleave"
          ? new MouseEvent("pointerout", { bubbles: true, relatedTarget: document.body })
          : new Event(type, { bubbles: true }),
      );
    });

  it("without a microphone on the machine, the code is typed", async () => {
    const { d } = dictation(async () => "");
    mount({ dictation: { ...d, microphone: async () => false } });
    await settle();
    expect(button("Taper le code secret du profil Lycée Victor Hugo")).toBeTruthy();
  });

  it("hold, speak, release: the code said is tried", async () => {
    const { d, cues } = dictation(async () => "1 3 5 7");
    const { props, spoken } = mount({ dictation: d });
    await settle();
    const upper = button("Maintenir pour dire le code secret du profil Lycée Victor Hugo");
    await pointer(upper, "pointerdown");
    expect(upper.textContent).toContain("Parlez maintenant...");
    await pointer(upper, "pointerup");
    await until(() => spoken.length > 0, "the outcome");
    expect(cues).toEqual(["start", "stop"]);
    expect(spoken.at(-1)).toBe("Code correct. Connexion en cours...");
    expect(props.switchProfile).toHaveBeenCalledWith("b");
  });

  it("sliding off cancels; a release without recording does nothing; failures are said", async () => {
    const { d, cues, made } = dictation(async () => Promise.reject(new Error("HTTP 500")));
    const { spoken } = mount({ dictation: d });
    await settle();
    const upper = button("Maintenir pour dire");
    await pointer(upper, "pointerdown");
    await pointer(upper, "pointerleave");
    expect(made[0].cancel).toHaveBeenCalled();
    expect(cues).toEqual(["start", "stop"]);
    await pointer(upper, "pointerup");
    expect(made[0].stop).not.toHaveBeenCalled();
    await pointer(upper, "pointerdown");
    await pointer(upper, "pointerup");
    await until(() => spoken.length > 0, "the failure");
    expect(spoken.at(-1)).toBe("Erreur lors de la transcription.");

    const noMicrophone = dictation(
      async () => "",
      async () => Promise.reject(Object.assign(new Error("no"), { name: "MicrophoneUnavailableError" })),
    );
    view!.unmount();
    view = null;
    const second = mount({ dictation: noMicrophone.d });
    await settle();
    await pointer(button("Maintenir pour dire"), "pointerdown");
    await settle();
    expect(second.spoken.at(-1)).toBe("Impossible d'accéder au micro. Vérifiez les permissions.");
    // Without a microphone the code is typed instead.
    expect(second.root().querySelector("#spoken-profile-code")).not.toBeNull();
    await typeCode(CODE, second.spoken);
    expect(second.spoken.at(-1)).toBe("Code correct. Connexion en cours...");
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_SETTINGS } from "../../../core/storage";
import { resetPlatformCacheForTests } from "../../../core/platform";
import { chooseSpeechEngine } from "./selectEngine";
import { chooseVoice } from "./voices";

/** The host's speech service as the real one answers (espeak-ng's French voices first). */
function installHost(voices: () => unknown) {
  const listeners = new Map<string, (payload: unknown) => void>();
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  vi.stubGlobal("__KAVEL__", {
    invoke: vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
      calls.push({ command, args });
      if (command === "speech_voices") return voices();
      if (command === "speech_speak") {
        queueMicrotask(() => {
          listeners.get("speech-start")?.({ id: args.id });
          listeners.get("speech-end")?.({ id: args.id, interrupted: false });
        });
      }
      return null;
    }),
    listen: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    }),
  });
  resetPlatformCacheForTests();
  return calls;
}

const ESPEAK_FRENCH = [
  { name: "French (Belgium)", language: "fr-BE", variant: "none" },
  { name: "French (Belgium)+Adam", language: "fr-BE", variant: "Adam" },
  { name: "French (France)", language: "fr-FR", variant: "none" },
  { name: "French (France)+Adam", language: "fr-FR", variant: "Adam" },
];

afterEach(() => {
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

describe("desktop speech engine", () => {
  it("speaks through the host when its service answers, in the French voice of France by default", async () => {
    const calls = installHost(() => ESPEAK_FRENCH);
    const engine = await chooseSpeechEngine();
    expect(engine?.kind).toBe("desktop");
    const voices = await engine!.listVoices();
    const voice = chooseVoice(voices, DEFAULT_SETTINGS.voice);
    expect(voice?.name).toBe("French (France)");
    const onStart = vi.fn();
    await engine!.speak("Emploi du temps.", { rate: 1.05, voice, lang: "fr-FR", onStart });
    expect(onStart).toHaveBeenCalledTimes(1);
    expect(calls.at(-1)).toMatchObject({
      command: "speech_speak",
      args: { text: "Emploi du temps.", rate: 1.05, voice: "French (France)" },
    });
    // The setting's first word picks a voice by name, France's first.
    expect(chooseVoice(voices, "Adam")?.name).toBe("French (France)+Adam");
  });

  it("falls back to the page's speech synthesis when the service is absent", async () => {
    installHost(() => {
      throw { name: "SpeechUnavailableError", message: "Speech Dispatcher is not available: no socket" };
    });
    const synth = { getVoices: () => [], addEventListener() {}, removeEventListener() {}, speak() {}, cancel() {} };
    vi.stubGlobal("speechSynthesis", synth);
    vi.stubGlobal("SpeechSynthesisUtterance", class {});
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect((await chooseSpeechEngine())?.kind).toBe("web");
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { endWaitMs, HostSpeech, SPEECH_UNAVAILABLE } from "./hostSpeech";

const FRENCH = [
  { name: "French (France)", language: "fr-FR", variant: "none" },
  { name: "French (Belgium)", language: "fr-BE", variant: "none" },
];

/** A host whose speech service answers like the real one, events included. */
function installSpeechHost(options: { voices?: unknown; unavailable?: boolean } = {}) {
  const listeners = new Map<string, (payload: unknown) => void>();
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const emit = (event: string, payload: unknown) => listeners.get(event)?.(payload);
  const invoke = vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
    calls.push({ command, args });
    if (options.unavailable) throw { name: SPEECH_UNAVAILABLE, message: "Speech Dispatcher is not available: no socket" };
    if (command === "speech_voices") return options.voices ?? FRENCH;
    return null;
  });
  const listen = vi.fn(async (event: string, handler: (payload: unknown) => void) => {
    listeners.set(event, handler);
    return () => listeners.delete(event);
  });
  vi.stubGlobal("__KAVEL__", { invoke, listen });
  const lastId = () => [...calls].reverse().find((c) => c.command === "speech_speak")?.args.id as string;
  return { calls, emit, listeners, lastId };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("HostSpeech", () => {
  beforeEach(() => vi.useRealTimers());
  afterEach(() => vi.unstubAllGlobals());

  it("connects when the service lists French voices", async () => {
    installSpeechHost();
    const connected = await HostSpeech.connect();
    expect(connected?.voices.map((v) => v.name)).toEqual(["French (France)", "French (Belgium)"]);
  });

  it("gives up, unsubscribed, when the service is absent or has no French voice", async () => {
    const absent = installSpeechHost({ unavailable: true });
    await expect(HostSpeech.connect()).rejects.toMatchObject({ name: SPEECH_UNAVAILABLE });
    expect(absent.listeners.size).toBe(0);
    const mute = installSpeechHost({ voices: [] });
    expect(await HostSpeech.connect()).toBeNull();
    expect(mute.listeners.size).toBe(0);
  });

  it("speaks with rate and voice, calls onStart once, and resolves at the end event", async () => {
    const host = installSpeechHost();
    const { speech } = (await HostSpeech.connect())!;
    const onStart = vi.fn();
    let done = false;
    const said = speech.speak("Emploi du temps.", { rate: 1.05, voice: "French (France)", onStart }).then(() => {
      done = true;
    });
    await flush();
    const id = host.lastId();
    expect(host.calls.at(-1)).toEqual({
      command: "speech_speak",
      args: { id, text: "Emploi du temps.", rate: 1.05, voice: "French (France)" },
    });
    host.emit("speech-start", { id });
    host.emit("speech-start", { id });
    expect(onStart).toHaveBeenCalledTimes(1);
    await flush();
    expect(done).toBe(false);
    host.emit("speech-end", { id: "someone-else", interrupted: false });
    await flush();
    expect(done).toBe(false);
    host.emit("speech-end", { id, interrupted: false });
    await said;
  });

  it("a replaced text resolves when the host reports it interrupted", async () => {
    const host = installSpeechHost();
    const { speech } = (await HostSpeech.connect())!;
    const first = speech.speak("Notes");
    await flush();
    const firstId = host.lastId();
    const second = speech.speak("Bulletins");
    await flush();
    expect(host.lastId()).not.toBe(firstId);
    host.emit("speech-end", { id: firstId, interrupted: true });
    await first;
    host.emit("speech-end", { id: host.lastId(), interrupted: false });
    await second;
  });

  it("stop resolves every pending text at once and reaches the host after the speak", async () => {
    const host = installSpeechHost();
    const { speech } = (await HostSpeech.connect())!;
    const said = speech.speak("Messages");
    speech.stop();
    await said;
    await flush();
    expect(host.calls.map((c) => c.command)).toEqual(["speech_voices", "speech_speak", "speech_stop"]);
  });

  it("a refused text rejects with the host's error", async () => {
    const host = installSpeechHost();
    const { speech } = (await HostSpeech.connect())!;
    host.calls.length = 0;
    vi.stubGlobal("__KAVEL__", {
      invoke: async () => {
        throw { name: SPEECH_UNAVAILABLE, message: "Speech Dispatcher is not available: gone" };
      },
      listen: async () => () => {},
    });
    await expect(speech.speak("Cahier de textes")).rejects.toMatchObject({ name: SPEECH_UNAVAILABLE });
  });

  it("a text whose end never comes counts as ended after a generous wait", async () => {
    installSpeechHost();
    const { speech } = (await HostSpeech.connect())!;
    vi.useFakeTimers();
    let done = false;
    const said = speech.speak("Bonjour").then(() => {
      done = true;
    });
    await vi.advanceTimersByTimeAsync(endWaitMs("Bonjour") - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await said;
    expect(done).toBe(true);
  });
});

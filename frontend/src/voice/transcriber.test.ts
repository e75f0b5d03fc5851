import { beforeEach, describe, expect, it, vi } from "vitest";
import { deviceSpeechRecognition, type SpeechRecognitionPlugin } from "./deviceRecognition";
import { createTranscriber, type TranscriberParts } from "./transcriber";
import { blobText, fakeMedia, lastRecorder, resetFakeRecorders } from "./testing/fakeMedia";

beforeEach(() => resetFakeRecorders());

function recordingParts(device: TranscriberParts["device"] = async () => null) {
  const { media, streams } = fakeMedia();
  const upload = vi.fn(async (audio: Blob, _token: string | undefined) => "un deux trois quatre (" + (await blobText(audio)) + ")");
  return { parts: { media, upload, device }, upload, streams };
}

/** The mobile shell's plug-in, answering as a phone would. */
function fakePlugin(overrides: Partial<Record<keyof SpeechRecognitionPlugin, unknown>> = {}) {
  let listener: ((data: { matches?: string[] }) => void) | null = null;
  const plugin = {
    available: vi.fn(async () => ({ available: true })),
    checkPermissions: vi.fn(async () => ({ speechRecognition: "granted" })),
    requestPermissions: vi.fn(async () => ({ speechRecognition: "granted" })),
    start: vi.fn(async () => undefined),
    stop: vi.fn(async () => undefined),
    addListener: vi.fn(async (_event: string, fn: (data: { matches?: string[] }) => void) => {
      listener = fn;
    }),
    removeAllListeners: vi.fn(async () => {
      listener = null;
    }),
    ...overrides,
  };
  const hear = (...matches: string[]) => listener?.({ matches });
  return { plugin: plugin as unknown as SpeechRecognitionPlugin, calls: plugin, hear };
}

describe("recording transcriber", () => {
  it.each([
    [{}, undefined],
    [{ token: "T0K" }, "T0K"],
  ])("with options %j sends the recording to the companion (token %j)", async (options, token) => {
    const { parts, upload, streams } = recordingParts();
    const transcriber = createTranscriber(options, parts);
    await transcriber.start();
    lastRecorder().emit(new Blob(["audio"]));

    await expect(transcriber.stop()).resolves.toBe("un deux trois quatre (audio)");
    expect(upload).toHaveBeenCalledWith(expect.any(Blob), token);
    expect(streams[0].track.stopped).toBe(true);
  });

  it("records from the preferred microphone", async () => {
    const { parts } = recordingParts();
    const getUserMedia = vi.spyOn(parts.media, "getUserMedia");
    const transcriber = createTranscriber({ deviceId: "mic-2" }, parts);
    await transcriber.start();
    expect(getUserMedia).toHaveBeenCalledWith({ audio: { deviceId: { exact: "mic-2" } } });
    transcriber.cancel();
  });

  it("cancel sends nothing; stop without listening fails", async () => {
    const { parts, upload, streams } = recordingParts();
    const transcriber = createTranscriber({}, parts);
    await expect(transcriber.stop()).rejects.toMatchObject({ message: "Enregistrement non actif" });

    await transcriber.start();
    transcriber.cancel();
    await expect(transcriber.stop()).rejects.toMatchObject({ message: "Enregistrement non actif" });
    expect(upload).not.toHaveBeenCalled();
    expect(streams[0].track.stopped).toBe(true);
  });

  it("hands a companion failure to the caller as it is", async () => {
    const { parts } = recordingParts();
    parts.upload = vi.fn(async () => {
      throw Object.assign(new Error("Echec de transcription"), { name: "ApiError", status: 502 });
    });
    const transcriber = createTranscriber({}, parts);
    await transcriber.start();
    await expect(transcriber.stop()).rejects.toMatchObject({ name: "ApiError", status: 502 });
  });
});

describe("device speech recognition (mobile shell)", () => {
  it("listens in French with partial results, keeps the first match of the latest result, and lets the last words settle", async () => {
    const { plugin, calls, hear } = fakePlugin();
    const wait = vi.fn(async (_ms: number) => {});
    const recognition = await deviceSpeechRecognition(plugin, wait);
    await recognition.start();
    expect(calls.start).toHaveBeenCalledWith(expect.objectContaining({ language: "fr-FR", partialResults: true, popup: false }));

    hear("un deux", "un de");
    hear("un deux trois quatre", "1234");
    await expect(recognition.stop()).resolves.toBe("un deux trois quatre");
    expect(wait).toHaveBeenCalledWith(350);
    expect(calls.removeAllListeners).toHaveBeenCalled();
  });

  it("ignores a failure to stop the recogniser", async () => {
    const { plugin, hear } = fakePlugin({ stop: vi.fn(async () => Promise.reject(new Error("not listening"))) });
    const recognition = await deviceSpeechRecognition(plugin, async () => {});
    await recognition.start();
    hear("cinq");
    await expect(recognition.stop()).resolves.toBe("cinq");
  });

  it("asks for permission when it has not been given yet", async () => {
    const { plugin, calls } = fakePlugin({ checkPermissions: vi.fn(async () => ({ speechRecognition: "prompt" })) });
    await expect(deviceSpeechRecognition(plugin)).resolves.toBeDefined();
    expect(calls.requestPermissions).toHaveBeenCalledOnce();
  });

  it.each([
    ["no plug-in", undefined],
    ["unavailable", fakePlugin({ available: vi.fn(async () => ({ available: false })) }).plugin],
    ["denied", fakePlugin({ checkPermissions: vi.fn(async () => ({ speechRecognition: "denied" })) }).plugin],
    [
      "not granted on request",
      fakePlugin({
        checkPermissions: vi.fn(async () => ({ speechRecognition: "prompt" })),
        requestPermissions: vi.fn(async () => ({ speechRecognition: "denied" })),
      }).plugin,
    ],
  ])("is refused when %s", async (_case, plugin) => {
    await expect(deviceSpeechRecognition(plugin)).rejects.toThrow();
  });

  it("a stop after cancel fails with Transcription annulée", async () => {
    const { plugin, calls } = fakePlugin();
    const transcriber = createTranscriber({}, { ...recordingParts().parts, device: () => deviceSpeechRecognition(plugin) });
    await transcriber.start();
    transcriber.cancel();
    await expect(transcriber.stop()).rejects.toMatchObject({ name: "TranscriptionCancelledError", message: "Transcription annulée" });
    expect(calls.stop).toHaveBeenCalled();
  });
});

describe("choosing between the device's recognition and the recording", () => {
  it.each([
    ["the device has no recognition", async () => Promise.reject(new Error("speech recognition unavailable"))],
    ["it fails to start", () => deviceSpeechRecognition(fakePlugin({ start: vi.fn(async () => Promise.reject(new Error("busy"))) }).plugin)],
  ])("falls back to recording, with a log, when %s", async (_case, device) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { parts, upload } = recordingParts(device);
    const transcriber = createTranscriber({}, parts);
    await transcriber.start();
    lastRecorder().emit(new Blob(["a"]));
    await expect(transcriber.stop()).resolves.toContain("un deux trois quatre");
    expect(upload).toHaveBeenCalledOnce();
    expect(warn).toHaveBeenCalledWith("[VoiceTranscriber] Native STT unavailable, falling back to Voxtral:", expect.any(Error));
  });

  it("records directly, without a log, where there is no device recognition to try", async () => {
    const warn = vi.spyOn(console, "warn");
    const { parts } = recordingParts();
    const transcriber = createTranscriber({}, parts);
    await transcriber.start();
    expect(lastRecorder().state).toBe("recording");
    expect(warn).not.toHaveBeenCalled();
    transcriber.cancel();
  });

  it("uses the device's recognition when it works, and never opens the microphone recorder", async () => {
    const { plugin, hear } = fakePlugin();
    const { parts, upload } = recordingParts(() => deviceSpeechRecognition(plugin, async () => {}));
    const transcriber = createTranscriber({}, parts);
    await transcriber.start();
    hear("zéro neuf");
    await expect(transcriber.stop()).resolves.toBe("zéro neuf");
    expect(upload).not.toHaveBeenCalled();
    expect(lastRecorder()).toBeUndefined();
  });

  it("a cancel while the microphone opens closes it and fails the start as cancelled", async () => {
    const { parts, streams } = recordingParts();
    const transcriber = createTranscriber({}, parts);
    const start = transcriber.start();
    transcriber.cancel();
    await expect(start).rejects.toMatchObject({ name: "RecordingCancelledError" });
    expect(streams.every((s) => s.track.stopped)).toBe(true);
    await expect(transcriber.stop()).rejects.toMatchObject({ name: "RecordingNotActiveError" });
  });
});

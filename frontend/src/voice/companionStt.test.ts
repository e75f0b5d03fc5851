// @vitest-environment node
/**
 * Dictation against a companion service over real HTTP (a stand-in on 127.0.0.1), with real
 * French speech made by espeak-ng going through the recorder: slices joined into one upload,
 * the multipart body and headers the service expects, its replies and failures.
 */
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { CompanionStub } from "./testing/companionServer";
import { FakeMediaRecorder, fakeMedia, lastRecorder, resetFakeRecorders } from "./testing/fakeMedia";
import { readWav, speakFrench } from "./testing/wav";

const API_KEY = "cle-de-test-42";
const TOKEN = "jeton-companion-1";
const companion = new CompanionStub({ apiKey: API_KEY, token: TOKEN, heard: "un deux trois quatre" });

let speech: Uint8Array<ArrayBuffer>;
let api: typeof import("../core/api");
let voice: typeof import("./index");

type PageGlobals = { window?: unknown };

beforeAll(async () => {
  speech = speakFrench("un deux trois quatre");
  const origin = await companion.start();
  // The desktop page: a host bridge, and the companion's origin and key among its deployment values.
  (globalThis as PageGlobals).window = {
    __KAVEL__: { invoke: async () => null, listen: async () => () => {} },
    __KAVEL_CONFIG__: { companionOrigin: origin, companionApiKey: API_KEY },
  };
  api = await import("../core/api");
  voice = await import("./index");
  (await import("../core/platform")).detectPlatform();
}, 30_000);

afterAll(async () => {
  await companion.stop();
  delete (globalThis as PageGlobals).window;
});

beforeEach(() => {
  companion.uploads.length = 0;
  // A recorder that supports none of the preferred types and records in its own (WAV here).
  resetFakeRecorders([]);
});

/** Plays the spoken WAV into the recorder as its 100 ms slices, the last one on stop. */
function playIntoRecorder(audio: Uint8Array<ArrayBuffer>) {
  const recorder = lastRecorder();
  recorder.mimeType = "audio/wav";
  const wav = readWav(audio)!;
  const perSlice = (wav.sampleRate * wav.channels * 2) / 10;
  let offset = 0;
  for (; offset + perSlice < audio.length; offset += perSlice) recorder.emit(new Blob([audio.subarray(offset, offset + perSlice)]));
  recorder.tail = new Blob([audio.subarray(offset)]);
  return Math.ceil(audio.length / perSlice);
}

function silenceLike(audio: Uint8Array<ArrayBuffer>): Uint8Array<ArrayBuffer> {
  const silent = new Uint8Array(audio);
  silent.fill(0, 44);
  return silent;
}

describe("dictation through the companion's speech-to-text", { timeout: 20_000 }, () => {
  it("the espeak-ng recording of the code reaches the service whole, and its transcript reads as 1234", async () => {
    expect(readWav(speech)).toMatchObject({ channels: 1, bitsPerSample: 16 });
    const { media } = fakeMedia();
    const transcriber = voice.createRecordingTranscriber({}, { media, upload: (audio) => api.transcribeAudioPublic(audio) });
    await transcriber.start();
    expect(lastRecorder().timeslice).toBe(100);
    expect(playIntoRecorder(speech)).toBeGreaterThan(10);

    const text = await transcriber.stop();
    expect(text).toBe("un deux trois quatre");
    expect(voice.parseSpokenCode(text)).toEqual({ digits: "1234", valid: true });

    const [upload] = companion.uploads;
    expect(upload.path).toBe("/api/vocal/stt-public");
    expect(upload.headers["x-api-key"]).toBe(API_KEY);
    expect(upload.headers.authorization).toBeUndefined();
    expect(upload.headers["content-type"]).toMatch(/^multipart\/form-data; ?boundary=/);
    expect(upload.parts).toHaveLength(1);
    const [part] = upload.parts;
    // Whatever the recorded type, the file is named audio.webm.
    expect(part).toMatchObject({ name: "audio", filename: "audio.webm", contentType: "audio/wav" });
    expect(part.bytes.equals(Buffer.from(speech))).toBe(true);
    expect(upload.wav!.durationMs).toBeGreaterThan(1000);
    expect(upload.wav!.rms).toBeGreaterThan(0.01);
  });

  it("a transcriber made with a companion token uses the authenticated endpoint with its Bearer token", async () => {
    const upload = (audio: Blob, token: string | undefined) =>
      token !== undefined ? api.transcribeAudio(audio, token) : api.transcribeAudioPublic(audio);
    const transcriber = voice.createTranscriber({ token: TOKEN }, { media: fakeMedia().media, upload, device: async () => null });
    await transcriber.start();
    playIntoRecorder(speech);
    await expect(transcriber.stop()).resolves.toBe("un deux trois quatre");
    expect(companion.uploads[0].path).toBe("/api/vocal/stt");
    expect(companion.uploads[0].headers.authorization).toBe("Bearer " + TOKEN);
  });

  it("silence is heard as nothing, which is no code", async () => {
    const text = await api.transcribeAudioPublic(new Blob([silenceLike(speech)], { type: "audio/wav" }));
    expect(text).toBe("");
    expect(voice.parseSpokenCode(text).valid).toBe(false);
    expect(companion.uploads[0].wav!.rms).toBe(0);
  });

  it.each([
    {
      case: "a refused token",
      call: () => api.transcribeAudio(new Blob([speech]), "expired"),
      error: { name: "ApiError", status: 401, message: "Token invalide", details: "Reconnectez-vous." },
    },
    {
      case: "a failure without a message",
      reply: { status: 502, body: "{}" },
      error: { status: 502, message: "Echec de transcription", details: "" },
    },
    {
      case: "the service's own message",
      reply: { status: 503, body: '{"error":"Service vocal saturé","details":"Réessayez dans une minute."}' },
      error: { status: 503, message: "Service vocal saturé", details: "Réessayez dans une minute." },
    },
    {
      case: "an HTML error page",
      reply: { status: 500, body: "<html><title>Passerelle en panne</title></html>", contentType: "text/html" },
      error: {
        status: 500,
        message: "Réponse invalide du serveur",
        details: "Le serveur a renvoyé une réponse inattendue (HTTP 500 — Passerelle en panne). Réessayez dans quelques instants.",
      },
    },
  ])("fails with ApiError on $case", async ({ reply, call, error }) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    if (reply) companion.replyNext(reply);
    await expect((call ?? (() => api.transcribeAudioPublic(new Blob([speech]))))()).rejects.toMatchObject(error);
  });

  it("a 2xx reply whose body is not JSON gives an empty transcript rather than a crash", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    companion.replyNext({ status: 200, body: "OK", contentType: "text/plain" });
    await expect(api.transcribeAudioPublic(new Blob([speech]))).resolves.toBe("");
  });

});

describe("the recorder's own type", () => {
  it("is kept on the upload when the page supports a preferred one", async () => {
    resetFakeRecorders(["audio/ogg;codecs=opus"]);
    const transcriber = voice.createRecordingTranscriber({}, { media: fakeMedia().media, upload: (audio) => api.transcribeAudioPublic(audio) });
    await transcriber.start();
    expect(FakeMediaRecorder.instances[0].options).toEqual({ mimeType: "audio/ogg;codecs=opus" });
    lastRecorder().tail = new Blob([speech]);
    await transcriber.stop();
    expect(companion.uploads[0].parts[0]).toMatchObject({ filename: "audio.webm", contentType: "audio/ogg;codecs=opus" });
  });
});

/**
 * The mobile shell's upload: a plain XML HTTP request (jsdom's, which really sends it) to the
 * stand-in companion on 127.0.0.1, carrying espeak-ng's spoken code.
 */
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { CompanionStub } from "./testing/companionServer";
import { speakFrench } from "./testing/wav";

const API_KEY = "cle-mobile-7";
const TOKEN = "jeton-mobile";
const companion = new CompanionStub({ apiKey: API_KEY, token: TOKEN, heard: "un deux trois quatre" });
let api: typeof import("../core/api");
let speech: Blob;

beforeAll(async () => {
  speech = new Blob([speakFrench("un deux trois quatre")], { type: "audio/mp4" });
  const origin = await companion.start();
  window.Capacitor = { isNativePlatform: () => true };
  window.__KAVEL_CONFIG__ = { companionOrigin: origin, companionApiKey: API_KEY };
  vi.resetModules();
  api = await import("../core/api");
  (await import("../core/platform")).detectPlatform();
  // fetch is not the mobile shell's way: it must not be used.
  vi.spyOn(globalThis, "fetch").mockRejectedValue(new Error("fetch used"));
}, 30_000);

afterAll(async () => {
  await companion.stop();
  delete window.Capacitor;
  delete window.__KAVEL_CONFIG__;
});

describe("speech-to-text upload from the mobile shell", { timeout: 20_000 }, () => {
  it("posts the multipart audio with its headers, one by one, and returns the text", async () => {
    await expect(api.transcribeAudio(speech, TOKEN)).resolves.toBe("un deux trois quatre");
    const [upload] = companion.uploads;
    expect(upload.path).toBe("/api/vocal/stt");
    expect(upload.headers).toMatchObject({ "x-api-key": API_KEY, authorization: "Bearer " + TOKEN });
    expect(upload.parts).toHaveLength(1);
    expect(upload.parts[0]).toMatchObject({ name: "audio", filename: "audio.webm" });
    expect(upload.wav!.rms).toBeGreaterThan(0.01);
  });

  it.each([
    { case: "a JSON failure", reply: { status: 502, body: '{"details":"moteur indisponible"}' }, error: { status: 502, message: "Echec de transcription", details: "moteur indisponible" } },
    { case: "a body that is not JSON", reply: { status: 500, body: "<h1>Erreur</h1>", contentType: "text/html" }, error: { status: 500, message: "Réponse invalide du serveur", details: "" } },
  ])("fails with ApiError on $case", async ({ reply, error }) => {
    companion.replyNext(reply);
    await expect(api.transcribeAudioPublic(speech)).rejects.toMatchObject({ name: "ApiError", ...error });
  });

  it("an unreachable service fails with the French network message", async () => {
    await companion.stop();
    // (jsdom also prints the refused connection on the test's output.)
    await expect(api.transcribeAudioPublic(speech)).rejects.toMatchObject({
      name: "NetworkError",
      message: "Erreur réseau lors de l'envoi audio",
    });
  });
});

// @vitest-environment node
/**
 * Dictation in a real browser engine: Debian's Chromium, whose fake microphone plays French
 * speech made by espeak-ng. The page records it with the real MediaRecorder, sends it to the
 * stand-in companion on the page's own origin (the browser build) and reads the code; the
 * capture worklet runs on the same microphone in a real AudioWorklet.
 */
import { mkdtempSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { chromium, type Browser, type Page } from "playwright-core";
import { build } from "vite";
import { CompanionStub } from "./testing/companionServer";
import { speakFrench } from "./testing/wav";

const CHROMIUM = "/usr/bin/chromium";
const companion = new CompanionStub({ apiKey: "", token: "unused", heard: "un deux trois quatre" });
let browser: Browser;
let page: Page;

async function bundleVoice(): Promise<string> {
  const root = fileURLToPath(new URL("../..", import.meta.url));
  const result = await build({
    root,
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      minify: false,
      lib: { entry: fileURLToPath(new URL("./testing/browserEntry.ts", import.meta.url)), formats: ["iife"], name: "kavelVoiceBundle" },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  const chunk = outputs.flatMap((o) => ("output" in o ? o.output : [])).find((o) => o.type === "chunk");
  if (!chunk || chunk.type !== "chunk") throw new Error("no bundle");
  return chunk.code;
}

beforeAll(async () => {
  if (!existsSync(CHROMIUM)) throw new Error("Chromium is needed for this test (scripts/setup.sh installs it)");
  const speechFile = join(mkdtempSync(join(tmpdir(), "kavel-voice-browser-")), "code.wav");
  writeFileSync(speechFile, speakFrench("un deux trois quatre"));

  companion.files.set("/", { contentType: "text/html; charset=utf-8", body: '<!doctype html><html lang="fr"><title>Dictée</title><script src="/voice.js"></script></html>' });
  companion.files.set("/voice.js", { contentType: "text/javascript", body: await bundleVoice() });
  companion.files.set("/pcm-worklet-processor.js", {
    contentType: "text/javascript",
    body: readFileSync(fileURLToPath(new URL("../../public/pcm-worklet-processor.js", import.meta.url))),
  });
  const origin = await companion.start();

  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: [
      "--use-fake-ui-for-media-stream",
      "--use-fake-device-for-media-stream",
      // Played once: speech, then silence (the fake device's default sound is a beep every second).
      "--use-file-for-fake-audio-capture=" + speechFile + "%noloop",
      "--autoplay-policy=no-user-gesture-required",
    ],
  });
  page = await browser.newPage();
  await page.goto(origin + "/");
  await page.waitForFunction(() => "kavelVoice" in window);
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await companion.stop();
});

describe("dictation in Chromium with espeak-ng's speech as the microphone", { timeout: 60_000 }, () => {
  it("records the speech in 100 ms slices, uploads it as audio.webm and reads the code 1234", async () => {
    const result = await page.evaluate(async () => {
      // Count the recorder's slices as they come.
      const slices: number[] = [];
      const Page = window as unknown as { MediaRecorder: typeof MediaRecorder };
      const Original = Page.MediaRecorder;
      Page.MediaRecorder = class extends Original {
        constructor(stream: MediaStream, options?: MediaRecorderOptions) {
          super(stream, options);
          this.addEventListener("dataavailable", (event) => slices.push((event as BlobEvent).data.size));
        }
      };
      const voice = (window as unknown as { kavelVoice: typeof import("./index") & typeof import("../core/api") }).kavelVoice;
      const recorder = new voice.AudioRecorder();
      await recorder.start();
      await new Promise((resolve) => setTimeout(resolve, 2500));
      const audio = await recorder.stop();

      // What was recorded, decoded back: its length and its loudness every 100 ms.
      const decoded = await new AudioContext().decodeAudioData(await audio.arrayBuffer());
      const samples = decoded.getChannelData(0);
      const step = Math.round(decoded.sampleRate / 10);
      const loudness: number[] = [];
      for (let at = 0; at + step <= samples.length; at += step) {
        let sum = 0;
        for (let i = at; i < at + step; i++) sum += samples[i] * samples[i];
        loudness.push(Math.sqrt(sum / step));
      }

      const text = await voice.transcribeAudioPublic(audio);
      return {
        type: audio.type,
        size: audio.size,
        slices: slices.length,
        seconds: decoded.duration,
        loudness,
        text,
        code: voice.parseSpokenCode(text),
      };
    });

    expect(result.type).toBe("audio/webm;codecs=opus");
    expect(result.slices).toBeGreaterThanOrEqual(10);
    expect(result.seconds).toBeGreaterThan(1.5);
    // The sentence at the start, then the silence after it: espeak-ng's speech, not the beeps.
    const speaking = result.loudness.slice(0, 7);
    expect(speaking.reduce((a, b) => a + b, 0) / speaking.length).toBeGreaterThan(0.03);
    expect(Math.max(...result.loudness.slice(15))).toBeLessThan(0.01);
    expect(result.text).toBe("un deux trois quatre");
    expect(result.code).toEqual({ digits: "1234", valid: true });

    const upload = companion.uploads.at(-1)!;
    expect(upload.path).toBe("/api/vocal/stt-public");
    expect(upload.headers["x-api-key"]).toBe("");
    expect(upload.parts).toHaveLength(1);
    expect(upload.parts[0]).toMatchObject({ name: "audio", filename: "audio.webm", contentType: "audio/webm;codecs=opus" });
    expect(upload.parts[0].bytes.length).toBe(result.size);
  });

  it("a transcriber cancelled while listening sends nothing and frees the microphone", async () => {
    const before = companion.uploads.length;
    const result = await page.evaluate(async () => {
      const voice = (window as unknown as { kavelVoice: typeof import("./index") }).kavelVoice;
      const tracks: MediaStreamTrack[] = [];
      const getUserMedia = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
      navigator.mediaDevices.getUserMedia = async (constraints) => {
        const stream = await getUserMedia(constraints);
        tracks.push(...stream.getTracks());
        return stream;
      };
      const transcriber = voice.createTranscriber();
      await transcriber.start();
      const liveWhileListening = tracks.map((t) => t.readyState);
      await new Promise((resolve) => setTimeout(resolve, 500));
      transcriber.cancel();
      const stop = await transcriber.stop().then(
        () => "resolved",
        (error: Error) => error.name + ": " + error.message,
      );
      navigator.mediaDevices.getUserMedia = getUserMedia;
      return { liveWhileListening, afterCancel: tracks.map((t) => t.readyState), stop };
    });
    expect(result.liveWhileListening).toEqual(["live"]);
    expect(result.afterCancel).toEqual(["ended"]);
    expect(result.stop).toBe("RecordingNotActiveError: Enregistrement non actif");
    expect(companion.uploads.length).toBe(before);
  });

  it("the capture worklet turns the microphone into 16 kHz chunks of 7680 samples with the speech in them", async () => {
    const result = await page.evaluate(async () => {
      const context = new AudioContext();
      await context.audioWorklet.addModule("/pcm-worklet-processor.js");
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      const node = new AudioWorkletNode(context, "pcm-worklet-processor");
      const logs: string[] = [];
      const chunks: Int16Array[] = [];
      node.port.onmessage = (event) => {
        if (event.data.type === "log") logs.push(event.data.msg);
        else if (event.data.type === "chunk") chunks.push(event.data.samples);
      };
      context.createMediaStreamSource(stream).connect(node);
      node.connect(context.destination);
      await context.resume();
      const deadline = Date.now() + 15000;
      while (chunks.length < 4 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
      stream.getTracks().forEach((t) => t.stop());
      await context.close();
      let sum = 0;
      let count = 0;
      for (const chunk of chunks) for (const s of chunk) (sum += (s / 32768) ** 2), count++;
      return {
        rate: context.sampleRate,
        logs,
        lengths: chunks.map((c) => c.length),
        isInt16: chunks.every((c) => c instanceof Int16Array),
        rms: Math.sqrt(sum / Math.max(count, 1)),
      };
    });
    expect(result.lengths.length).toBeGreaterThanOrEqual(4);
    expect(new Set(result.lengths)).toEqual(new Set([7680]));
    expect(result.isInt16).toBe(true);
    expect(result.rms).toBeGreaterThan(0.01);
    expect(result.logs[0]).toBe("[Worklet] First process() call, sampleRate=" + result.rate + ", block=128");
    expect(result.logs.slice(1)).toEqual([
      "[Worklet] Emitting chunk #1, samples=7680",
      "[Worklet] Emitting chunk #2, samples=7680",
      "[Worklet] Emitting chunk #3, samples=7680",
    ]);
  });
});

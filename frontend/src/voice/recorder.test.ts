import { beforeEach, describe, expect, it, vi } from "vitest";
import { AudioRecorder, chooseRecordingType } from "./recorder";
import { FakeMediaRecorder, blobText, fakeMedia, fakeStream, lastRecorder, resetFakeRecorders } from "./testing/fakeMedia";

const notAllowed = () => Object.assign(new Error("Permission denied"), { name: "NotAllowedError" });

beforeEach(() => resetFakeRecorders());

describe("recording type", () => {
  it.each([
    [["audio/webm;codecs=opus", "audio/webm", "audio/ogg;codecs=opus", "audio/mp4"], "audio/webm;codecs=opus"],
    [["audio/webm"], "audio/webm"],
    [["audio/mp4", "audio/ogg;codecs=opus"], "audio/ogg;codecs=opus"],
    [["audio/mp4"], "audio/mp4"],
    [["audio/wav"], undefined],
  ])("with %j supported, records as %j", (supported, expected) => {
    expect(chooseRecordingType((type) => supported.includes(type))).toBe(expected);
  });

  it("lets the recorder choose when it cannot be asked", () => {
    expect(chooseRecordingType(undefined)).toBeUndefined();
  });
});

describe("AudioRecorder", () => {
  it("records in 100 ms slices and delivers every non-empty slice as one blob, then releases the microphone", async () => {
    const { media, getUserMedia, streams } = fakeMedia();
    const recorder = new AudioRecorder(media);
    await recorder.start();

    expect(getUserMedia).toHaveBeenCalledWith({ audio: true });
    const mediaRecorder = lastRecorder();
    expect(mediaRecorder.options).toEqual({ mimeType: "audio/webm;codecs=opus" });
    expect(mediaRecorder.timeslice).toBe(100);
    expect(recorder.recording).toBe(true);

    mediaRecorder.emit(new Blob(["un "]));
    mediaRecorder.emit(new Blob([]));
    mediaRecorder.emit(new Blob(["deux "]));
    mediaRecorder.tail = new Blob(["trois"]);
    const audio = await recorder.stop();

    expect(audio.type).toBe("audio/webm;codecs=opus");
    expect(await blobText(audio)).toBe("un deux trois");
    expect(streams[0].track.stopped).toBe(true);
    expect(recorder.recording).toBe(false);
  });

  it("keeps the recorder's own type when it supports none of the preferred ones, else says audio/webm", async () => {
    resetFakeRecorders([]);
    const { media } = fakeMedia();
    const recorder = new AudioRecorder(media);

    await recorder.start();
    expect(lastRecorder().options).toBeUndefined();
    lastRecorder().mimeType = "audio/mp4";
    lastRecorder().tail = new Blob(["x"]);
    expect((await recorder.stop()).type).toBe("audio/mp4");

    await recorder.start();
    lastRecorder().tail = new Blob(["x"]);
    expect((await recorder.stop()).type).toBe("audio/webm");
  });

  it("asks for exactly the preferred microphone, and for the default one when it is missing", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const missing = Object.assign(new Error("Requested device not found"), { name: "OverconstrainedError" });
    const { media, getUserMedia } = fakeMedia({ refuse: (c) => (typeof c.audio === "object" ? missing : null) });
    await new AudioRecorder(media).start("usb-mic");

    expect(getUserMedia.mock.calls.map(([constraints]) => constraints)).toEqual([
      { audio: { deviceId: { exact: "usb-mic" } } },
      { audio: true },
    ]);
    expect(warn).toHaveBeenCalledWith("[AudioRecorder] Preferred device unavailable, using default:", missing);
  });

  it.each([
    ["the microphone is refused", () => fakeMedia({ refuse: notAllowed }).media],
    ["the page has no media capture", () => null],
  ])("fails to start with the French sentence when %s", async (_case, media) => {
    const start = new AudioRecorder(media()).start();
    await expect(start).rejects.toMatchObject({
      name: "MicrophoneUnavailableError",
      message: "Impossible d'accéder au micro. Vérifiez les permissions.",
    });
  });

  it("releases the microphone when the recorder cannot be made", async () => {
    const { media, streams } = fakeMedia();
    const broken = {
      ...media,
      MediaRecorder: class {
        constructor() {
          throw new Error("NotSupportedError");
        }
      } as unknown as typeof media.MediaRecorder,
    };
    await expect(new AudioRecorder(broken).start()).rejects.toMatchObject({ name: "MicrophoneUnavailableError" });
    expect(streams[0].track.stopped).toBe(true);
  });

  it("refuses to stop when nothing is recording", async () => {
    const { media, streams } = fakeMedia();
    const recorder = new AudioRecorder(media);
    await expect(recorder.stop()).rejects.toMatchObject({ name: "RecordingNotActiveError", message: "Enregistrement non actif" });

    await recorder.start();
    lastRecorder().tail = new Blob(["a"]);
    await recorder.stop();
    await expect(recorder.stop()).rejects.toMatchObject({ message: "Enregistrement non actif" });
    expect(streams[0].track.stopped).toBe(true);
  });

  it("a second stop while the first is ending leaves the first its whole recording", async () => {
    const { media } = fakeMedia();
    const recorder = new AudioRecorder(media);
    await recorder.start();
    lastRecorder().emit(new Blob(["un "]));
    lastRecorder().tail = new Blob(["deux"]);

    const first = recorder.stop();
    await expect(recorder.stop()).rejects.toMatchObject({ message: "Enregistrement non actif" });
    expect(await blobText(await first)).toBe("un deux");
  });

  it("cancel delivers nothing, releases the microphone, and a later stop finds nothing to stop", async () => {
    const { media, streams } = fakeMedia();
    const recorder = new AudioRecorder(media);
    await recorder.start();
    const mediaRecorder = lastRecorder();
    mediaRecorder.emit(new Blob(["un deux"]));

    recorder.cancel();
    expect(mediaRecorder.state).toBe("inactive");
    expect(streams[0].track.stopped).toBe(true);
    expect(recorder.recording).toBe(false);
    await expect(recorder.stop()).rejects.toMatchObject({ name: "RecordingNotActiveError" });
    expect(() => recorder.cancel()).not.toThrow();
  });

  it("a cancel that comes while the microphone opens closes it as soon as it is open", async () => {
    let grant: (stream: MediaStream) => void = () => {};
    const { media: base } = fakeMedia();
    const media = { ...base, getUserMedia: () => new Promise<MediaStream>((resolve) => (grant = resolve)) };
    const recorder = new AudioRecorder(media);

    const start = recorder.start();
    recorder.cancel();
    const stream = fakeStream();
    grant(stream);

    await expect(start).rejects.toMatchObject({ name: "RecordingCancelledError" });
    expect(stream.track.stopped).toBe(true);
    expect(FakeMediaRecorder.instances).toHaveLength(0);
  });

  it("a recorder failure while stopping fails the stop instead of leaving it waiting", async () => {
    const { media, streams } = fakeMedia();
    const recorder = new AudioRecorder(media);
    await recorder.start();
    const mediaRecorder = lastRecorder();
    mediaRecorder.stop = () => mediaRecorder.failWith(new Error("encoder crashed"));

    await expect(recorder.stop()).rejects.toThrow("encoder crashed");
    expect(streams[0].track.stopped).toBe(true);
  });

  it("starting again closes the previous microphone first", async () => {
    const { media, streams } = fakeMedia();
    const recorder = new AudioRecorder(media);
    await recorder.start();
    await recorder.start();
    expect(streams.map((s) => s.track.stopped)).toEqual([true, false]);
    recorder.cancel();
  });
});

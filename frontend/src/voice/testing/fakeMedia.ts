/**
 * Stand-ins for the page's microphone and media recorder, which jsdom does not have. They
 * behave as the browsers do: `stop` turns the state inactive at once, then delivers the last
 * slice and the stop event on a later turn.
 */
import { vi } from "vitest";
import type { MediaAccess } from "../recorder";

export class FakeTrack {
  stopped = false;
  stop() {
    this.stopped = true;
  }
}

export function fakeStream(): MediaStream & { track: FakeTrack } {
  const track = new FakeTrack();
  return { track, getTracks: () => [track] } as unknown as MediaStream & { track: FakeTrack };
}

export class FakeMediaRecorder {
  static supported: string[] = [];
  static instances: FakeMediaRecorder[] = [];
  static isTypeSupported(type: string) {
    return FakeMediaRecorder.supported.includes(type);
  }

  state: RecordingState = "inactive";
  mimeType: string;
  timeslice: number | undefined;
  /** The last slice, delivered when the recording stops. */
  tail: Blob = new Blob();
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  onerror: ((event: { error: unknown }) => void) | null = null;

  constructor(
    readonly stream: MediaStream,
    readonly options?: MediaRecorderOptions,
  ) {
    // A recorder left to choose picks its own type (as Safari's "audio/mp4").
    this.mimeType = options?.mimeType ?? "";
    FakeMediaRecorder.instances.push(this);
  }

  start(timeslice?: number) {
    this.timeslice = timeslice;
    this.state = "recording";
  }

  /** One time slice's worth of audio. */
  emit(data: Blob) {
    this.ondataavailable?.({ data });
  }

  stop() {
    if (this.state === "inactive") throw new Error("InvalidStateError");
    this.state = "inactive";
    setTimeout(() => {
      this.ondataavailable?.({ data: this.tail });
      this.onstop?.();
    }, 0);
  }

  failWith(error: unknown) {
    this.state = "inactive";
    this.onerror?.({ error });
    this.onstop?.();
  }
}

export function fakeMedia(options: { refuse?: (constraints: MediaStreamConstraints) => unknown } = {}) {
  const streams: (MediaStream & { track: FakeTrack })[] = [];
  const getUserMedia = vi.fn(async (constraints: MediaStreamConstraints) => {
    const refusal = options.refuse?.(constraints);
    if (refusal) throw refusal;
    const stream = fakeStream();
    streams.push(stream);
    return stream;
  });
  const media: MediaAccess = {
    getUserMedia,
    MediaRecorder: FakeMediaRecorder as unknown as MediaAccess["MediaRecorder"],
  };
  return { media, getUserMedia, streams };
}

export function resetFakeRecorders(supported: string[] = ["audio/webm;codecs=opus", "audio/webm"]) {
  FakeMediaRecorder.supported = supported;
  FakeMediaRecorder.instances = [];
}

export const lastRecorder = () => FakeMediaRecorder.instances[FakeMediaRecorder.instances.length - 1];

/** A blob's text (jsdom's blobs have no `text()`). */
export function blobText(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(blob);
  });
}

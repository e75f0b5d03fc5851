/**
 * Records the microphone into one audio blob. `start` opens the microphone (the preferred one
 * when given and available) and records in 100 ms slices; `stop` delivers everything recorded;
 * `cancel` throws the recording away. The microphone is released after each recording.
 */
import { MicrophoneUnavailableError, RecordingCancelledError, RecordingNotActiveError } from "./errors";

/** Recording types, best first; the first the page's recorder supports is used. */
export const RECORDING_TYPES = ["audio/webm;codecs=opus", "audio/webm", "audio/ogg;codecs=opus", "audio/mp4"] as const;
export const DEFAULT_RECORDING_TYPE = "audio/webm";
export const TIME_SLICE_MS = 100;

type RecorderClass = {
  new (stream: MediaStream, options?: MediaRecorderOptions): MediaRecorder;
  isTypeSupported?(type: string): boolean;
};

/** What the recorder needs from the page; tests pass stand-ins. */
export interface MediaAccess {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  MediaRecorder: RecorderClass;
}

/** The page's own microphone access, or null where it has none. */
export function pageMediaAccess(): MediaAccess | null {
  if (typeof navigator === "undefined" || typeof globalThis.MediaRecorder !== "function") return null;
  const devices = navigator.mediaDevices;
  if (!devices || typeof devices.getUserMedia !== "function") return null;
  return { getUserMedia: (constraints) => devices.getUserMedia(constraints), MediaRecorder: globalThis.MediaRecorder };
}

/** The first supported type, or undefined to let the recorder choose its own. */
export function chooseRecordingType(isTypeSupported: ((type: string) => boolean) | undefined): string | undefined {
  if (!isTypeSupported) return undefined;
  return RECORDING_TYPES.find((type) => {
    try {
      return isTypeSupported(type);
    } catch {
      return false;
    }
  });
}

interface PendingStop {
  resolve: (audio: Blob) => void;
  reject: (error: unknown) => void;
}

export class AudioRecorder {
  private stream: MediaStream | null = null;
  private recorder: MediaRecorder | null = null;
  private chunks: Blob[] = [];
  private pendingStop: PendingStop | null = null;
  /** Bumped by every start and cancel, so that a cancel made while the microphone opens wins. */
  private generation = 0;

  constructor(private readonly media: MediaAccess | null = pageMediaAccess()) {}

  get recording(): boolean {
    return this.recorder !== null && this.recorder.state !== "inactive";
  }

  /**
   * Opens the microphone and starts recording. Fails with MicrophoneUnavailableError, or with
   * RecordingCancelledError when `cancel` came before the microphone was open.
   */
  async start(deviceId?: string): Promise<void> {
    // A second start must not leave the first microphone stream open.
    if (this.recorder || this.stream) this.cancel();
    const generation = ++this.generation;
    const media = this.media;
    if (!media) throw new MicrophoneUnavailableError(new Error("No media capture in this page"));

    let stream: MediaStream;
    try {
      stream = await this.openStream(media, deviceId);
    } catch (error) {
      if (generation !== this.generation) throw new RecordingCancelledError();
      throw new MicrophoneUnavailableError(error);
    }
    if (generation !== this.generation) {
      stream.getTracks().forEach((track) => track.stop());
      throw new RecordingCancelledError();
    }
    this.stream = stream;
    this.chunks = [];

    try {
      const type = chooseRecordingType(media.MediaRecorder.isTypeSupported?.bind(media.MediaRecorder));
      const recorder = type ? new media.MediaRecorder(stream, { mimeType: type }) : new media.MediaRecorder(stream);
      recorder.ondataavailable = (event: BlobEvent) => {
        if (event.data && event.data.size > 0) this.chunks.push(event.data);
      };
      recorder.onstop = () => this.finish(recorder);
      recorder.onerror = (event: Event) => this.fail(recorder, (event as ErrorEvent).error ?? event);
      this.recorder = recorder;
      recorder.start(TIME_SLICE_MS);
    } catch (error) {
      this.release();
      throw new MicrophoneUnavailableError(error);
    }
  }

  /** Ends the recording and resolves with all of it as one blob. */
  stop(): Promise<Blob> {
    // A stop already under way keeps its audio: only a stop with nothing at all to end releases.
    if (this.pendingStop) return Promise.reject(new RecordingNotActiveError());
    if (!this.recorder || this.recorder.state === "inactive") {
      this.release();
      return Promise.reject(new RecordingNotActiveError());
    }
    const recorder = this.recorder;
    return new Promise<Blob>((resolve, reject) => {
      this.pendingStop = { resolve, reject };
      try {
        recorder.stop();
      } catch (error) {
        this.fail(recorder, error);
      }
    });
  }

  /** Ends the recording without delivering anything, and releases the microphone. */
  cancel(): void {
    this.generation++;
    const recorder = this.recorder;
    const pending = this.pendingStop;
    this.recorder = null;
    this.pendingStop = null;
    if (recorder) {
      recorder.ondataavailable = null;
      recorder.onstop = null;
      recorder.onerror = null;
      if (recorder.state !== "inactive") {
        try {
          recorder.stop();
        } catch {
          // Already ending: nothing more to stop.
        }
      }
    }
    pending?.reject(new RecordingNotActiveError());
    this.release();
  }

  private async openStream(media: MediaAccess, deviceId: string | undefined): Promise<MediaStream> {
    if (deviceId) {
      try {
        return await media.getUserMedia({ audio: { deviceId: { exact: deviceId } } });
      } catch (error) {
        console.warn("[AudioRecorder] Preferred device unavailable, using default:", error);
      }
    }
    return media.getUserMedia({ audio: true });
  }

  private finish(recorder: MediaRecorder): void {
    if (recorder !== this.recorder) return;
    const audio = new Blob(this.chunks, { type: recorder.mimeType || DEFAULT_RECORDING_TYPE });
    const pending = this.pendingStop;
    this.recorder = null;
    this.pendingStop = null;
    this.release();
    pending?.resolve(audio);
  }

  private fail(recorder: MediaRecorder, error: unknown): void {
    if (recorder !== this.recorder) return;
    const pending = this.pendingStop;
    this.recorder = null;
    this.pendingStop = null;
    this.release();
    pending?.reject(error);
  }

  private release(): void {
    this.stream?.getTracks().forEach((track) => track.stop());
    this.stream = null;
    this.chunks = [];
    if (this.recorder && this.recorder.state === "inactive") this.recorder = null;
  }
}

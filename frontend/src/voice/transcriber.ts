/**
 * Turns what the teacher says into text. On the desktop and in the browser the microphone is
 * recorded and the audio sent to the companion service's speech-to-text; on the mobile shell
 * the device's own recognition is tried first, and the recording is the fall-back.
 */
import { transcribeAudio, transcribeAudioPublic } from "../core/api";
import { isMobileShell } from "../core/platform";
import { AudioRecorder, type MediaAccess, pageMediaAccess } from "./recorder";
import { deviceSpeechRecognition, type DeviceRecognition } from "./deviceRecognition";
import { RecordingCancelledError, RecordingNotActiveError } from "./errors";

export interface VoiceTranscriber {
  /** Starts listening; fails with MicrophoneUnavailableError when the microphone cannot open. */
  start(): Promise<void>;
  /** Stops listening and resolves with the recognised text. */
  stop(): Promise<string>;
  /** Stops listening and throws away what was heard. */
  cancel(): void;
}

export interface TranscriberOptions {
  /** Companion session token: the authenticated endpoint is used when one is given. */
  token?: string;
  /** Preferred microphone. */
  deviceId?: string;
}

/** What a transcriber is made of; tests pass stand-ins. */
export interface TranscriberParts {
  media: MediaAccess | null;
  upload: (audio: Blob, token: string | undefined) => Promise<string>;
  /** The device's recognition: null where there is none to try (desktop, browser); fails with the reason when it cannot be used. */
  device: () => Promise<DeviceRecognition | null>;
}

const companionUpload = (audio: Blob, token: string | undefined): Promise<string> =>
  token !== undefined ? transcribeAudio(audio, token) : transcribeAudioPublic(audio);

function defaultParts(): TranscriberParts {
  return {
    media: pageMediaAccess(),
    upload: companionUpload,
    device: () => (isMobileShell() ? deviceSpeechRecognition() : Promise.resolve(null)),
  };
}

/** Records, then sends the audio to the companion service. */
export function createRecordingTranscriber(
  options: TranscriberOptions = {},
  parts: Pick<TranscriberParts, "media" | "upload"> = defaultParts(),
): VoiceTranscriber {
  const recorder = new AudioRecorder(parts.media);
  return {
    start: () => recorder.start(options.deviceId),
    async stop() {
      const audio = await recorder.stop();
      return parts.upload(audio, options.token);
    },
    cancel: () => recorder.cancel(),
  };
}

/**
 * A transcriber for one hold of the button. The choice between the device's recognition and
 * the recording is made when listening starts.
 */
export function createTranscriber(options: TranscriberOptions = {}, parts: TranscriberParts = defaultParts()): VoiceTranscriber {
  let active: VoiceTranscriber | null = null;
  let cancelled = false;

  async function choose(): Promise<VoiceTranscriber> {
    let device: DeviceRecognition | null = null;
    try {
      device = await parts.device();
      if (device) {
        await device.start();
        return device;
      }
    } catch (reason) {
      device?.cancel();
      console.warn("[VoiceTranscriber] Native STT unavailable, falling back to Voxtral:", reason);
    }
    const recording = createRecordingTranscriber(options, parts);
    await recording.start();
    return recording;
  }

  return {
    async start() {
      cancelled = false;
      active = null;
      const chosen = await choose();
      // Let go (or slid off) while the microphone was opening: close it again at once.
      if (cancelled) {
        chosen.cancel();
        throw new RecordingCancelledError();
      }
      active = chosen;
    },
    stop() {
      return active ? active.stop() : Promise.reject(new RecordingNotActiveError());
    },
    cancel() {
      cancelled = true;
      active?.cancel();
    },
  };
}

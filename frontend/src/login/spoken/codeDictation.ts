/**
 * How the selector hears a code: a transcriber per hold of the button, the listening cues, and
 * the reading of the digits out of a transcript. Where dictation cannot work (no microphone, no
 * speech-to-text service), `available` is false and the code is typed on the keyboard instead.
 */
import { loadSettings } from "../../core/storage";
import {
  createTranscriber,
  dictationAvailable,
  microphoneAvailable,
  parseSpokenCode,
  playListeningStartCue,
  playListeningStopCue,
  RecordingCancelledError,
  TranscriptionCancelledError,
} from "../../voice";

export interface CodeTranscriber {
  start(): Promise<void>;
  stop(): Promise<string>;
  cancel(): void;
}

export interface CodeDictation {
  /** What can be known at once: the page can record and has somewhere to send the sound. */
  available: boolean;
  /** And the machine has a microphone (read without opening any device). */
  microphone(): Promise<boolean>;
  newTranscriber(): CodeTranscriber;
  startCue(): void;
  stopCue(): void;
  /** The digits said, in order ("un 2 trois quatre" gives "1234"). */
  readDigits(transcript: string): string;
}

/** The page's dictation: the companion service's speech-to-text (no session needed). */
export function pageDictation(): CodeDictation {
  const deviceId = loadSettings().audioDeviceId ?? undefined;
  return {
    available: dictationAvailable(),
    microphone: microphoneAvailable,
    newTranscriber: () => createTranscriber({ deviceId }),
    startCue: playListeningStartCue,
    stopCue: playListeningStopCue,
    readDigits: (transcript) => parseSpokenCode(transcript).digits,
  };
}

/** A start overtaken by a cancel, or a transcription cancelled: nothing to say. */
export const isCancellation = (error: unknown): boolean =>
  error instanceof RecordingCancelledError || error instanceof TranscriptionCancelledError;

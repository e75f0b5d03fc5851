/**
 * Voice dictation: what the non-sighted mode and the spoken profile selector use.
 *
 *   const transcriber = createTranscriber();        // one per hold of the button
 *   playListeningStartCue(); await transcriber.start();
 *   ...                                             // released:
 *   playListeningStopCue(); const text = await transcriber.stop();
 *   const { digits, valid } = parseSpokenCode(text);
 *   ...                                             // slid off the button:
 *   transcriber.cancel(); playListeningStopCue();
 *
 * Failures carry a kind: MicrophoneUnavailableError (start), RecordingNotActiveError (stop
 * without recording), RecordingCancelledError (start overtaken by cancel: ignore it),
 * TranscriptionCancelledError, ApiError from the companion service (core/api.ts).
 */
export { parseSpokenCode, CODE_LENGTH, type SpokenCode } from "./spokenCode";
export { createTranscriber, createRecordingTranscriber, type VoiceTranscriber, type TranscriberOptions } from "./transcriber";
export { AudioRecorder, RECORDING_TYPES, TIME_SLICE_MS } from "./recorder";
export { dictationAvailable, microphoneAvailable } from "./availability";
export { playListeningStartCue, playListeningStopCue } from "./cues";
export {
  MICROPHONE_UNAVAILABLE,
  MicrophoneUnavailableError,
  RecordingNotActiveError,
  RecordingCancelledError,
  TranscriptionCancelledError,
} from "./errors";

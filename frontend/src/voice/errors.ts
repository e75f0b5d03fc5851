/**
 * Failures of dictation, each with its own kind (`name`) and the French sentence the teacher
 * hears or reads. The microphone's own failure (refused, missing) stays available as `cause`.
 */

export const MICROPHONE_UNAVAILABLE = "Impossible d'accéder au micro. Vérifiez les permissions.";

export class MicrophoneUnavailableError extends Error {
  constructor(cause?: unknown) {
    super(MICROPHONE_UNAVAILABLE, { cause });
    this.name = "MicrophoneUnavailableError";
  }
}

export class RecordingNotActiveError extends Error {
  constructor() {
    super("Enregistrement non actif");
    this.name = "RecordingNotActiveError";
  }
}

export class TranscriptionCancelledError extends Error {
  constructor() {
    super("Transcription annulée");
    this.name = "TranscriptionCancelledError";
  }
}

/** `cancel` came while the microphone was still opening: nothing was recorded. */
export class RecordingCancelledError extends Error {
  constructor() {
    super("Enregistrement annulé");
    this.name = "RecordingCancelledError";
  }
}

/**
 * The listening tones of dictation: rising when the microphone opens, falling when it closes.
 * Played through the page's shared cue player (ui/audioCues.ts), which never blocks nor throws.
 */
import { playCue } from "../ui/audioCues";

export const playListeningStartCue = (): void => playCue("listenStart");
export const playListeningStopCue = (): void => playCue("listenStop");

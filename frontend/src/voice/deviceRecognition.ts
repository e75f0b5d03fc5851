/**
 * The mobile shell's own speech recognition (its speech recognition plug-in), behind the same
 * three operations as the recording transcriber. Only the mobile shell has it.
 */
import { TranscriptionCancelledError } from "./errors";

type Permission = "granted" | "denied" | "prompt" | "prompt-with-rationale";

/** The plug-in's operations used here. */
export interface SpeechRecognitionPlugin {
  available(): Promise<{ available: boolean }>;
  checkPermissions(): Promise<{ speechRecognition: Permission }>;
  requestPermissions(): Promise<{ speechRecognition: Permission }>;
  start(options: { language: string; partialResults: boolean; popup: boolean; maxResults?: number }): Promise<unknown>;
  stop(): Promise<void>;
  addListener(event: "partialResults", listener: (data: { matches?: string[] }) => void): Promise<unknown> | unknown;
  removeAllListeners(): Promise<void>;
}

export interface DeviceRecognition {
  start(): Promise<void>;
  stop(): Promise<string>;
  cancel(): void;
}

/** Time left to the recogniser for its last words once the teacher has let go. */
export const SETTLE_MS = 350;

function plugin(): SpeechRecognitionPlugin | undefined {
  const shell = window.Capacitor as { Plugins?: { SpeechRecognition?: SpeechRecognitionPlugin } } | undefined;
  return shell?.Plugins?.SpeechRecognition;
}

const quietly = async (action: () => Promise<unknown> | unknown) => {
  try {
    await action();
  } catch {
    // The recogniser may already be stopped: nothing to report.
  }
};

/**
 * The device's recognition, ready to listen; fails (with the reason) when it is missing,
 * unavailable or not permitted, so that the caller falls back to recording.
 */
export async function deviceSpeechRecognition(
  recognition: SpeechRecognitionPlugin | undefined = plugin(),
  wait: (ms: number) => Promise<void> = (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
): Promise<DeviceRecognition> {
  if (!recognition) throw new Error("speech recognition plug-in missing");
  const { available } = await recognition.available();
  if (!available) throw new Error("speech recognition unavailable");
  let permission = (await recognition.checkPermissions()).speechRecognition;
  if (permission === "denied") throw new Error("speech recognition permission denied");
  if (permission !== "granted") permission = (await recognition.requestPermissions()).speechRecognition;
  if (permission !== "granted") throw new Error("speech recognition permission not granted");

  let text = "";
  let cancelled = false;
  return {
    async start() {
      text = "";
      cancelled = false;
      await recognition.addListener("partialResults", (data) => {
        const first = data.matches?.[0];
        if (first !== undefined) text = first;
      });
      await recognition.start({ language: "fr-FR", partialResults: true, popup: false, maxResults: 1 });
    },
    async stop() {
      if (cancelled) throw new TranscriptionCancelledError();
      await quietly(() => recognition.stop());
      await wait(SETTLE_MS);
      await quietly(() => recognition.removeAllListeners());
      return text;
    },
    cancel() {
      cancelled = true;
      void quietly(() => recognition.stop());
      void quietly(() => recognition.removeAllListeners());
    },
  };
}

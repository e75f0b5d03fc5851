/**
 * Reading and making the spoken test audio: espeak-ng says a French sentence into a WAV file,
 * and the stand-in companion measures what it receives (format, length, loudness).
 */
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export interface WavInfo {
  channels: number;
  sampleRate: number;
  bitsPerSample: number;
  durationMs: number;
  /** Root mean square of the samples, 0 (silence) to 1 (full scale). */
  rms: number;
}

/** A French sentence spoken by espeak-ng, as WAV bytes (16-bit mono). */
export function speakFrench(sentence: string): Uint8Array<ArrayBuffer> {
  const file = join(mkdtempSync(join(tmpdir(), "kavel-voice-")), "speech.wav");
  try {
    execFileSync("espeak-ng", ["-v", "fr", "-w", file, sentence], { stdio: "pipe" });
  } catch (error) {
    throw new Error("espeak-ng is needed for the dictation tests (scripts/setup.sh installs it): " + String(error));
  }
  return new Uint8Array(readFileSync(file));
}

/** The format and loudness of 16-bit PCM WAV bytes; null when they are not such a file. */
export function readWav(bytes: Uint8Array): WavInfo | null {
  const data = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (data.length < 12 || data.toString("latin1", 0, 4) !== "RIFF" || data.toString("latin1", 8, 12) !== "WAVE") return null;
  let format: { channels: number; sampleRate: number; bitsPerSample: number } | null = null;
  for (let offset = 12; offset + 8 <= data.length; ) {
    const id = data.toString("latin1", offset, offset + 4);
    const size = data.readUInt32LE(offset + 4);
    const body = offset + 8;
    if (id === "fmt ") {
      format = { channels: data.readUInt16LE(body + 2), sampleRate: data.readUInt32LE(body + 4), bitsPerSample: data.readUInt16LE(body + 14) };
    } else if (id === "data" && format && format.bitsPerSample === 16) {
      const end = Math.min(body + size, data.length);
      const samples = Math.floor((end - body) / 2);
      let sum = 0;
      for (let i = 0; i < samples; i++) sum += (data.readInt16LE(body + 2 * i) / 32768) ** 2;
      return {
        ...format,
        durationMs: (samples / format.channels / format.sampleRate) * 1000,
        rms: samples ? Math.sqrt(sum / samples) : 0,
      };
    }
    offset = body + size + (size % 2);
  }
  return null;
}

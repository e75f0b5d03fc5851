// @vitest-environment node
/**
 * The capture worklet shipped among the static files, run in a scope that stands in for the
 * audio worklet's own (its base class, `registerProcessor`, `sampleRate`).
 */
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import vm from "node:vm";
import { describe, expect, it } from "vitest";

const source = readFileSync(fileURLToPath(new URL("../../public/pcm-worklet-processor.js", import.meta.url)), "utf8");

type Message = { type: "log"; msg: string } | { type: "chunk"; samples: Int16Array };
type Processor = { process(inputs: Float32Array[][]): boolean; port: { messages: Message[]; transfers: unknown[] } };

function loadWorklet(rate: number): { name: string; make: () => Processor } {
  let registered: { name: string; Processor: new () => Processor } | undefined;
  class AudioWorkletProcessor {
    port = {
      messages: [] as Message[],
      transfers: [] as unknown[],
      postMessage(message: Message, transfer?: unknown[]) {
        this.messages.push(message);
        if (transfer) this.transfers.push(...transfer);
      },
    };
  }
  vm.runInNewContext(source, {
    AudioWorkletProcessor,
    sampleRate: rate,
    registerProcessor: (name: string, Processor: new () => Processor) => (registered = { name, Processor }),
    Float32Array,
    Int16Array,
    Math,
  });
  if (!registered) throw new Error("nothing registered");
  const { name, Processor } = registered;
  return { name, make: () => new Processor() };
}

const block = (length: number, value: (i: number) => number) => Float32Array.from({ length }, (_, i) => value(i));
const chunks = (p: Processor) => p.port.messages.filter((m): m is Extract<Message, { type: "chunk" }> => m.type === "chunk");
const logs = (p: Processor) => p.port.messages.filter((m) => m.type === "log").map((m) => (m as { msg: string }).msg);

describe("PCM capture worklet", () => {
  it("registers as pcm-worklet-processor and keeps running without input", () => {
    const worklet = loadWorklet(48000);
    expect(worklet.name).toBe("pcm-worklet-processor");
    const processor = worklet.make();
    expect(processor.process([])).toBe(true);
    expect(processor.process([[]])).toBe(true);
    expect(processor.port.messages).toEqual([]);
  });

  it("turns 128-sample blocks at 48 kHz into 42 samples each, and posts the first 7680-sample chunk after 183 blocks", () => {
    const processor = loadWorklet(48000).make();
    for (let n = 1; n <= 182; n++) processor.process([[block(128, () => 0.25)]]);
    expect(chunks(processor)).toHaveLength(0);
    processor.process([[block(128, () => 0.25)]]);

    const [first] = chunks(processor);
    expect(first.samples).toBeInstanceOf(Int16Array);
    expect(first.samples).toHaveLength(7680);
    expect(first.samples[0]).toBe(Math.trunc(0.25 * 32767));
    // 183 x 42 = 7686: six samples wait for the next chunk.
    expect(processor.port.transfers).toEqual([first.samples.buffer]);
    expect(logs(processor)).toEqual([
      "[Worklet] First process() call, sampleRate=48000, block=128",
      "[Worklet] Emitting chunk #1, samples=7680",
    ]);
  });

  it("interpolates between neighbouring input samples, reusing the last one at the end", () => {
    // 24 kHz: ratio 1.5, 4 samples give floor(4 / 1.5) = 2 outputs, at positions 0 and 1.5.
    const processor = loadWorklet(24000).make();
    const input = Float32Array.from([0, 0.5, 1, -1]);
    for (let n = 0; n < 3840; n++) processor.process([[input]]);
    const [chunk] = chunks(processor);
    expect(Array.from(chunk.samples.slice(0, 4))).toEqual([0, Math.trunc(0.75 * 32767), 0, Math.trunc(0.75 * 32767)]);

    // 8 kHz: ratio 0.5, upsampling; the sample after the last is the last itself.
    const up = loadWorklet(8000).make();
    for (let n = 0; n < 1920; n++) up.process([[Float32Array.from([0, 1])]]);
    expect(Array.from(chunks(up)[0].samples.slice(0, 4))).toEqual([0, Math.trunc(0.5 * 32767), 32767, 32767]);
  });

  it("clamps to -1..1 and scales negative values by 32768, others by 32767", () => {
    const processor = loadWorklet(16000).make();
    const values = [2, -2, -1, 1, -0.5, 0.5, 0];
    processor.process([[block(7680, (i) => values[i % values.length])]]);
    expect(Array.from(chunks(processor)[0].samples.slice(0, 7))).toEqual([32767, -32768, -32768, 32767, -16384, 16383, 0]);
  });

  it("logs only the first three chunks", () => {
    const processor = loadWorklet(16000).make();
    for (let n = 0; n < 5; n++) processor.process([[block(7680, () => 0.1)]]);
    expect(chunks(processor)).toHaveLength(5);
    expect(logs(processor).filter((m) => m.startsWith("[Worklet] Emitting chunk #"))).toEqual([
      "[Worklet] Emitting chunk #1, samples=7680",
      "[Worklet] Emitting chunk #2, samples=7680",
      "[Worklet] Emitting chunk #3, samples=7680",
    ]);
  });
});

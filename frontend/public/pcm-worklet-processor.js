/**
 * Audio capture worklet: turns the microphone's first channel into 16 kHz signed 16-bit PCM
 * and posts it to the page in chunks of 480 ms (7680 samples), for streaming speech-to-text.
 * Registered as "pcm-worklet-processor"; loaded with audioWorklet.addModule("/pcm-worklet-processor.js").
 */
const TARGET_RATE = 16000;
const CHUNK_SAMPLES = 7680;
const LOGGED_CHUNKS = 3;

class PCMWorkletProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    // Samples waiting to fill the next chunk.
    this.pending = new Float32Array(CHUNK_SAMPLES);
    this.filled = 0;
    this.blocks = 0;
    this.chunks = 0;
  }

  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (!channel) return true;
    if (this.blocks++ === 0) {
      this.port.postMessage({
        type: "log",
        msg: "[Worklet] First process() call, sampleRate=" + sampleRate + ", block=" + channel.length,
      });
    }
    const samples = resample(channel, sampleRate / TARGET_RATE);
    let offset = 0;
    while (offset < samples.length) {
      const taken = Math.min(CHUNK_SAMPLES - this.filled, samples.length - offset);
      this.pending.set(samples.subarray(offset, offset + taken), this.filled);
      this.filled += taken;
      offset += taken;
      if (this.filled === CHUNK_SAMPLES) this.emit();
    }
    return true;
  }

  emit() {
    const samples = toInt16(this.pending);
    this.filled = 0;
    this.chunks++;
    if (this.chunks <= LOGGED_CHUNKS) {
      this.port.postMessage({ type: "log", msg: "[Worklet] Emitting chunk #" + this.chunks + ", samples=" + samples.length });
    }
    this.port.postMessage({ type: "chunk", samples }, [samples.buffer]);
  }
}

/** Linear interpolation down (or up) to the target rate; the last sample is reused at the end. */
function resample(input, ratio) {
  const length = Math.floor(input.length / ratio);
  const output = new Float32Array(length);
  for (let i = 0; i < length; i++) {
    const position = i * ratio;
    const index = Math.floor(position);
    const fraction = position - index;
    const current = input[index] ?? 0;
    const next = index + 1 < input.length ? input[index + 1] ?? 0 : current;
    output[i] = current + (next - current) * fraction;
  }
  return output;
}

function toInt16(samples) {
  const output = new Int16Array(samples.length);
  for (let i = 0; i < samples.length; i++) {
    const s = Math.max(-1, Math.min(1, samples[i]));
    output[i] = s < 0 ? s * 32768 : s * 32767;
  }
  return output;
}

registerProcessor("pcm-worklet-processor", PCMWorkletProcessor);

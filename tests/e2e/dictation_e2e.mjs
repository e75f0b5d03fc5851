// End to end on the real desktop host window (no school needed): voice dictation records the
// microphone in the web view. With WebKit's simulated capture devices (KAVEL_MOCK_CAPTURE=1,
// honoured under automation only, as this machine has no sound card) the page opens the
// microphone, records in 100 ms slices as the dictation recorder does, gets the audio of the
// recorder's type (the first preferred one it supports, else its own), and the microphone is
// released. This fails when the web view cannot record (GStreamer's elements missing).
// Under automation WebKit grants capture by itself, so the host's refusal of the camera
// (media/media_permission.cpp) cannot be seen here.
//   KAVEL_BIN=build/host/kavel tests/secrets/run_with_keyring.sh xvfb-run -a node tests/e2e/dictation_e2e.mjs
import { check, HostSession, startRun, waitFor } from "./lib/harness.mjs";

process.env.KAVEL_MOCK_CAPTURE = "1";
const { bin, artifacts, logs, driver, end } = await startRun("dictation", { simulator: false });
let host = null;
let failure = null;

try {
  host = await HostSession.start(driver.wd, bin, { artifacts, logs });
  await waitFor("the entry page", () => host.exec("return document.readyState === 'complete' && !!document.getElementById('root');"));

  const result = await host.execAsync(`const done = arguments[arguments.length - 1];
    (async () => {
      const out = {};
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      out.tracks = stream.getTracks().map((t) => t.kind + ":" + t.readyState);
      const preferred = ["audio/webm;codecs=opus", "audio/webm", "audio/ogg;codecs=opus", "audio/mp4"];
      const type = preferred.find((t) => MediaRecorder.isTypeSupported(t));
      const recorder = type ? new MediaRecorder(stream, { mimeType: type }) : new MediaRecorder(stream);
      const chunks = [];
      recorder.ondataavailable = (e) => { if (e.data.size > 0) chunks.push(e.data); };
      recorder.start(100);
      await new Promise((r) => setTimeout(r, 2000));
      const stopped = new Promise((r) => (recorder.onstop = r));
      recorder.stop();
      await stopped;
      stream.getTracks().forEach((t) => t.stop());
      const audio = new Blob(chunks, { type: recorder.mimeType || "audio/webm" });
      out.type = audio.type;
      out.preferred = type || null;
      out.chunks = chunks.length;
      out.bytes = audio.size;
      out.ended = stream.getTracks().map((t) => t.readyState);
      return out;
    })().then(done, (e) => done({ error: e.name + ": " + e.message }));`);
  console.log("# " + JSON.stringify(result));

  check("the microphone opens for the page", JSON.stringify(result.tracks) === '["audio:live"]', result);
  check("the recording is delivered whole, of the recorder's type", result.chunks >= 1 && result.bytes > 1000 && /^audio\//.test(result.type), result);
  check("the microphone is released after the recording", JSON.stringify(result.ended) === '["ended"]', result);
} catch (e) {
  failure = e;
}
await end(host, failure);

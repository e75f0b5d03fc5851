/**
 * A stand-in for the companion service's speech-to-text, on 127.0.0.1 and a free port, for the
 * tests: it checks each upload as the service would (API key, Bearer token on "/api/vocal/stt",
 * a multipart body with one part "audio" named "audio.webm"), measures the audio it received,
 * and answers with the service's reply shapes: {text} on success, {error, details} otherwise.
 * "Recognition" is the one thing it cannot do: speech that is loud and long enough is heard as
 * the sentence it was given.
 */
import { createServer, type IncomingHttpHeaders, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { readWav, type WavInfo } from "./wav";

export interface UploadedPart {
  name: string;
  filename: string | undefined;
  contentType: string | undefined;
  bytes: Buffer;
}

export interface ReceivedUpload {
  path: string;
  headers: IncomingHttpHeaders;
  parts: UploadedPart[];
  /** The audio part's sound, when it is a WAV file. */
  wav: WavInfo | null;
}

export interface ScriptedReply {
  status: number;
  body: string;
  contentType?: string;
}

export interface CompanionOptions {
  apiKey: string;
  token: string;
  /** What the speech in any audio loud enough "says". */
  heard: string;
}

const WEBM_MAGIC = Buffer.from([0x1a, 0x45, 0xdf, 0xa3]);

/** The parts of a multipart/form-data body. */
export function parseMultipart(body: Buffer, contentType: string | undefined): UploadedPart[] | null {
  const boundary = /^multipart\/form-data;.*boundary="?([^";]+)"?/i.exec(contentType ?? "")?.[1];
  if (!boundary) return null;
  const delimiter = Buffer.from("--" + boundary);
  const parts: UploadedPart[] = [];
  let start = body.indexOf(delimiter);
  if (start < 0) return null;
  for (;;) {
    start += delimiter.length;
    if (body.subarray(start, start + 2).toString() === "--") return parts;
    const next = body.indexOf(delimiter, start);
    if (next < 0) return null;
    // Each part: CRLF, headers, blank line, content, CRLF before the next delimiter.
    const part = body.subarray(start + 2, next - 2);
    const split = part.indexOf("\r\n\r\n");
    if (split < 0) return null;
    const headers = part.subarray(0, split).toString("utf8");
    const disposition = /content-disposition:\s*form-data;([^\r\n]*)/i.exec(headers)?.[1] ?? "";
    parts.push({
      name: /\bname="([^"]*)"/.exec(disposition)?.[1] ?? "",
      filename: /\bfilename="([^"]*)"/.exec(disposition)?.[1],
      contentType: /content-type:\s*([^\r\n]+)/i.exec(headers)?.[1].trim(),
      bytes: Buffer.from(part.subarray(split + 4)),
    });
    start = next;
  }
}

/** Speech the service would hear: a WAV with sound in it, or a WebM recording of some length. */
function hasSpeech(audio: Buffer, wav: WavInfo | null): boolean {
  if (wav) return wav.durationMs >= 500 && wav.rms >= 0.01;
  return audio.subarray(0, 4).equals(WEBM_MAGIC) && audio.length > 2000;
}

export interface StaticFile {
  contentType: string;
  body: string | Uint8Array;
}

export class CompanionStub {
  readonly uploads: ReceivedUpload[] = [];
  /** Files served by GET, for a test page that runs on the service's own origin (the browser build). */
  readonly files = new Map<string, StaticFile>();
  private scripted: ScriptedReply[] = [];
  private server: Server | null = null;
  origin = "";

  constructor(readonly options: CompanionOptions) {}

  /** The next reply, whatever the upload. */
  replyNext(reply: ScriptedReply): void {
    this.scripted.push(reply);
  }

  async start(): Promise<string> {
    const server = createServer((request, response) => {
      const chunks: Buffer[] = [];
      request.on("data", (chunk: Buffer) => chunks.push(chunk));
      request.on("end", () => {
        // The mobile shell's page has its own origin: the service allows it to post with its headers.
        response.setHeader("Access-Control-Allow-Origin", "*");
        if (request.method === "OPTIONS") {
          response.writeHead(204, {
            "Access-Control-Allow-Methods": "POST",
            "Access-Control-Allow-Headers": "Authorization, X-Api-Key",
          });
          response.end();
          return;
        }
        const file = request.method === "GET" ? this.files.get(request.url ?? "") : undefined;
        if (file) {
          response.writeHead(200, { "Content-Type": file.contentType });
          response.end(file.body);
          return;
        }
        const reply = this.answer(request.method ?? "", request.url ?? "", request.headers, Buffer.concat(chunks));
        response.writeHead(reply.status, { "Content-Type": reply.contentType ?? "application/json; charset=utf-8" });
        response.end(reply.body);
      });
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    this.server = server;
    this.origin = "http://127.0.0.1:" + (server.address() as AddressInfo).port;
    return this.origin;
  }

  async stop(): Promise<void> {
    const server = this.server;
    this.server = null;
    if (server) await new Promise<void>((resolve) => server.close(() => resolve()));
  }

  private answer(method: string, path: string, headers: IncomingHttpHeaders, body: Buffer): ScriptedReply {
    const json = (status: number, value: unknown): ScriptedReply => ({ status, body: JSON.stringify(value) });
    if (path !== "/api/vocal/stt" && path !== "/api/vocal/stt-public") return json(404, { error: "Route inconnue" });
    if (method !== "POST") return json(405, { error: "Méthode non autorisée" });

    const parts = parseMultipart(body, headers["content-type"]);
    const audio = parts?.find((part) => part.name === "audio");
    const wav = audio ? readWav(audio.bytes) : null;
    this.uploads.push({ path, headers, parts: parts ?? [], wav });

    const scripted = this.scripted.shift();
    if (scripted) return scripted;
    if (headers["x-api-key"] !== this.options.apiKey) return json(403, { error: "Clé API invalide" });
    if (path === "/api/vocal/stt" && headers.authorization !== "Bearer " + this.options.token) {
      return json(401, { error: "Token invalide", details: "Reconnectez-vous." });
    }
    if (!parts || parts.length !== 1 || !audio || audio.filename !== "audio.webm" || audio.bytes.length === 0) {
      return json(400, { error: "Fichier audio manquant", details: "Champ attendu : audio (audio.webm)." });
    }
    return json(200, { text: hasSpeech(audio.bytes, wav) ? this.options.heard : "" });
  }
}

/**
 * Client of the companion web service: browser sign-in, speech-to-text uploads, and the
 * authenticated calls the screens make in the browser build.
 */
import { deploymentConfig } from "./config";
import { isMobileShell, isNativeShell } from "./platform";

export class ApiError extends Error {
  status: number;
  details: string;
  data: Record<string, unknown>;

  constructor(status: number, message: string, details = "", data: Record<string, unknown> = {}) {
    super(message);
    this.name = "ApiError";
    this.status = status;
    this.details = details;
    this.data = data;
  }
}

/** Origin of the companion service: configured on the native shells, the page's own in a browser. */
export function companionBaseUrl(): string {
  return isNativeShell() ? deploymentConfig.companionOrigin.replace(/\/+$/, "") : "";
}

type Reply = Record<string, unknown>;

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/** Title of an HTML error page, else the start of the body with its tags removed. */
export function replyTitle(body: string): string {
  const match = /<title[^>]*>([\s\S]*?)<\/title>/i.exec(body);
  if (match) return match[1].trim();
  return body.slice(0, 120).replace(/<[^>]*>/g, "").trim();
}

/** What stands in for a reply whose body is not JSON. */
export function nonJsonReply(status: number, contentType: string | null, body: string): Reply {
  const title = replyTitle(body);
  return {
    error: "Réponse invalide du serveur",
    details:
      "Le serveur a renvoyé une réponse inattendue (HTTP " +
      status +
      (title ? " — " + title : "") +
      "). Réessayez dans quelques instants.",
    debugLog: [
      "[ERROR] Réponse non-JSON du serveur (HTTP " + status + ")",
      "[HTTP] Content-Type: " + (contentType || "absent"),
      "[HTTP] Body (500 premiers caractères): " + body.slice(0, 500),
    ].join("\n"),
  };
}

/** Body of a companion-client reply: parsed JSON, or the non-JSON reply record. */
async function readClientReply(response: Response): Promise<Reply> {
  const body = await response.text();
  try {
    const parsed: unknown = JSON.parse(body);
    return parsed !== null && typeof parsed === "object" ? (parsed as Reply) : { value: parsed };
  } catch {
    console.warn("[API] Non-JSON response (HTTP " + response.status + "):", body.slice(0, 500));
    return nonJsonReply(response.status, response.headers.get("content-type"), body);
  }
}

async function postJson(path: string, body: Record<string, unknown>): Promise<{ response: Response; reply: Reply }> {
  const response = await fetch(path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return { response, reply: await readClientReply(response) };
}

export interface LoginOptions {
  dateOfBirth?: string;
  pronotePin?: string;
  deviceUUID?: string;
  pronoteToken?: string;
  pronoteUsername?: string;
  academy?: string;
  navigatorIdentifier?: string;
}

/** Browser sign-in through the companion service. */
export async function login(
  pronoteUrl: string,
  username: string,
  password: string,
  dateOfBirth?: string,
  pronotePin?: string,
  deviceUUID?: string,
  pronoteToken?: string,
  pronoteUsername?: string,
  academy?: string,
  navigatorIdentifier?: string,
): Promise<Reply> {
  const body: Record<string, unknown> = { pronoteUrl, username, password };
  const optional: LoginOptions = {
    dateOfBirth,
    pronotePin,
    deviceUUID,
    pronoteToken,
    pronoteUsername,
    academy,
    navigatorIdentifier,
  };
  for (const [key, value] of Object.entries(optional)) if (value) body[key] = value;
  const { response, reply } = await postJson("/api/auth/login", body);
  if (!response.ok) {
    throw new ApiError(response.status, text(reply.error) || "Echec de connexion", text(reply.details), reply);
  }
  return reply;
}

export async function completeSecurity(pendingSessionId: string, pronotePin: string): Promise<Reply> {
  const { response, reply } = await postJson("/api/auth/complete-security", { pendingSessionId, pronotePin });
  if (!response.ok) {
    throw new ApiError(response.status, text(reply.error) || "Echec de validation", text(reply.details));
  }
  return reply;
}

/** Ends the browser session on the service; fire and forget. */
export function logout(token: string): void {
  try {
    fetch("/api/auth/logout", {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: "Bearer " + token },
    }).catch(() => {});
  } catch {
    // Nothing to do: the local sign-out goes on.
  }
}

function uploadWithXhr(url: string, headers: Record<string, string>, form: FormData): Promise<{ status: number; reply: Reply }> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open("POST", url);
    for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value);
    request.onload = () => {
      let reply: Reply;
      try {
        const parsed: unknown = JSON.parse(request.responseText);
        reply = parsed !== null && typeof parsed === "object" ? (parsed as Reply) : { value: parsed };
      } catch {
        reply = { error: "Réponse invalide du serveur" };
      }
      resolve({ status: request.status, reply });
    };
    request.onerror = () =>
      reject(Object.assign(new Error("Erreur réseau lors de l'envoi audio"), { name: "NetworkError" }));
    request.send(form);
  });
}

async function transcribe(audio: Blob, endpoint: string, token?: string): Promise<string> {
  const form = new FormData();
  form.append("audio", audio, "audio.webm");
  const headers: Record<string, string> = { "X-Api-Key": deploymentConfig.companionApiKey };
  if (token !== undefined) headers.Authorization = "Bearer " + token;
  const url = companionBaseUrl() + endpoint;

  let status: number;
  let reply: Reply;
  if (isMobileShell()) {
    ({ status, reply } = await uploadWithXhr(url, headers, form));
  } else {
    const response = await fetch(url, { method: "POST", headers, body: form });
    status = response.status;
    reply = await readClientReply(response);
  }
  if (status < 200 || status > 299) {
    throw new ApiError(status, text(reply.error) || "Echec de transcription", text(reply.details));
  }
  return text(reply.text);
}

export const transcribeAudio = (audio: Blob, token: string) => transcribe(audio, "/api/vocal/stt", token);
export const transcribeAudioPublic = (audio: Blob) => transcribe(audio, "/api/vocal/stt-public");

// ---------------------------------------------------------------------------------------------
// Authenticated calls (browser build)

export interface AuthedCallsContext {
  /** Read on every call, so a refreshed token is used from the next call on. */
  getToken: () => string | null;
  onRefreshedToken: (token: string) => void;
  onUnauthorized: () => void;
}

export interface AuthedCalls {
  fetchApi: <T = Reply>(path: string, params?: Record<string, unknown>, signal?: AbortSignal) => Promise<T>;
  postApi: <T = Reply>(path: string, body: unknown, signal?: AbortSignal) => Promise<T>;
  callApi: <T = Reply>(path: string, options?: RequestInit) => Promise<T>;
}

function headerEntries(headers: HeadersInit | undefined): [string, string][] {
  if (!headers) return [];
  if (headers instanceof Headers) return [...headers.entries()];
  if (Array.isArray(headers)) return headers.map(([k, v]) => [k, v] as [string, string]);
  return Object.entries(headers);
}

export function createAuthedCalls(context: AuthedCallsContext): AuthedCalls {
  async function send<T>(path: string, init: RequestInit): Promise<T> {
    const token = context.getToken();
    if (!token) throw new ApiError(401, "Non authentifié");
    const headers = { Authorization: "Bearer " + token, ...Object.fromEntries(headerEntries(init.headers)) };
    const response = await fetch(path, { ...init, headers });

    const refreshed = response.headers.get("X-Refreshed-Token");
    if (refreshed) context.onRefreshedToken(refreshed);

    if (response.status === 401) {
      context.onUnauthorized();
      throw new ApiError(401, "Session expirée");
    }

    const body = await response.text();
    let reply: unknown;
    try {
      reply = body === "" ? {} : JSON.parse(body);
    } catch {
      if (!response.ok) throw new ApiError(response.status, "Erreur " + response.status, body);
      return {} as T;
    }
    if (!response.ok) {
      const record = (reply !== null && typeof reply === "object" ? reply : {}) as Reply;
      throw new ApiError(
        response.status,
        text(record.error) || "Erreur " + response.status,
        text(record.details),
        record,
      );
    }
    return reply as T;
  }

  return {
    fetchApi(path, params, signal) {
      const url = new URL(path, window.location.origin);
      for (const [key, value] of Object.entries(params ?? {})) {
        if (value !== null && value !== undefined && value !== "") url.searchParams.set(key, String(value));
      }
      return send(url.toString(), { method: "GET", signal });
    },
    postApi(path, body, signal) {
      return send(path, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
        signal,
      });
    },
    callApi(path, options = {}) {
      return send(path, options);
    },
  };
}

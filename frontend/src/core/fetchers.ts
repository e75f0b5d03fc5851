/**
 * HTTP for the Pronote client. On the desktop every request goes through the host's
 * `raw_fetch` command, outside the web view's origin rules, so that cookies and redirects are
 * seen by the caller; in a browser the page's own fetch is used.
 */
import { invoke, hasDesktopBridge } from "./bridge";

/** Sent when the caller gives no User-Agent of its own: Pronote treats us as its mobile app. */
export const DEFAULT_USER_AGENT =
  "Mozilla/5.0 (iPhone; CPU iPhone OS 19_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 PRONOTE Mobile APP Version/2.0.11";

/** Redirects followed by a cookie fetcher after the first request. */
const MAX_REDIRECTS = 10;

export type FetchHeaders = Record<string, string> | Headers;

export interface FetchRequest {
  url: URL | string;
  /** Default "GET". */
  method?: string;
  headers?: FetchHeaders;
  /** Sent only with "POST". */
  content?: string;
  redirect?: "manual";
}

export interface FetchResponseHeaders {
  get(name: string): string | null;
  getSetCookie(): string[];
}

export interface FetchResponse {
  content: string;
  status: number;
  headers: FetchResponseHeaders;
}

export type Fetcher = (request: FetchRequest) => Promise<FetchResponse>;

/** Result of the host's `raw_fetch` command. */
export interface RawHttpResponse {
  status: number;
  headers: [string, string][];
  body: string;
}

/** Response headers as the host returned them: one [name, value] pair per header line. */
export class ResponseHeaderList implements FetchResponseHeaders {
  readonly entries: readonly (readonly [string, string])[];

  constructor(entries: readonly (readonly [string, string])[]) {
    this.entries = entries;
  }

  /** Every value of the header, joined with ", "; null when the response has none. */
  get(name: string): string | null {
    const wanted = name.toLowerCase();
    const values = this.entries.filter(([key]) => key.toLowerCase() === wanted).map(([, value]) => value);
    return values.length === 0 ? null : values.join(", ");
  }

  getSetCookie(): string[] {
    return this.entries.filter(([key]) => key.toLowerCase() === "set-cookie").map(([, value]) => value);
  }
}

function headerPairs(headers: FetchHeaders | undefined): [string, string][] {
  if (!headers) return [];
  if (typeof Headers !== "undefined" && headers instanceof Headers) return [...headers.entries()];
  return Object.entries(headers as Record<string, string>);
}

function hasHeader(pairs: [string, string][], name: string): boolean {
  const wanted = name.toLowerCase();
  return pairs.some(([key]) => key.toLowerCase() === wanted);
}

function desktopFetcher(): Fetcher {
  return async (request) => {
    const given = headerPairs(request.headers);
    const headers: [string, string][] = hasHeader(given, "User-Agent")
      ? given
      : [["User-Agent", DEFAULT_USER_AGENT], ...given];
    const method = request.method ?? "GET";
    const raw = (await invoke("raw_fetch", {
      url: request.url.toString(),
      method,
      headers: headers.length === 0 ? null : headers,
      body: method === "POST" ? (request.content ?? null) : null,
      maxRedirections: request.redirect === "manual" ? 0 : null,
    })) as RawHttpResponse;
    return { content: raw.body, status: raw.status, headers: new ResponseHeaderList(raw.headers) };
  };
}

function browserFetcher(): Fetcher {
  return async (request) => {
    const headers = new Headers(request.headers);
    // Headers joins repeated names; only fill in the default so there is one User-Agent line.
    if (!headers.has("User-Agent")) headers.set("User-Agent", DEFAULT_USER_AGENT);
    const method = request.method ?? "GET";
    const response = await window.fetch(request.url, {
      method,
      headers,
      body: method === "POST" ? request.content : undefined,
      redirect: request.redirect,
    });
    return { content: await response.text(), status: response.status, headers: response.headers };
  };
}

/** One request, no cookie handling: through the host on the desktop, the page's fetch elsewhere. */
export function createNativeFetcher(): Fetcher {
  const desktop = desktopFetcher();
  const browser = browserFetcher();
  return (request) => (hasDesktopBridge() ? desktop(request) : browser(request));
}

function withCookieHeader(headers: FetchHeaders | undefined, cookie: string): FetchHeaders {
  if (typeof Headers !== "undefined" && headers instanceof Headers) {
    const copy = new Headers(headers);
    copy.set("Cookie", cookie);
    return copy;
  }
  // A request carries one Cookie line: drop the caller's, whatever its case, and put the jar's.
  const copy: Record<string, string> = {};
  for (const [key, value] of Object.entries(headers ?? {})) {
    if (key.toLowerCase() !== "cookie") copy[key] = value;
  }
  copy.Cookie = cookie;
  return copy;
}

function storeCookies(jar: Map<string, string>, setCookies: string[]): void {
  for (const line of setCookies) {
    const pair = line.split(";", 1)[0];
    const equals = pair.indexOf("=");
    if (equals < 1) continue;
    const name = pair.slice(0, equals).trim();
    if (name === "") continue;
    jar.set(name, pair.slice(equals + 1).trim());
  }
}

/**
 * A fetcher with its own cookie jar (name → value, no domain, path or expiry) that follows
 * redirects itself, so every Set-Cookie along the way is kept.
 */
export function createCookieFetcher(initialCookies: Iterable<readonly [string, string]> = []): Fetcher {
  const jar = new Map<string, string>(initialCookies);
  const send = createNativeFetcher();
  return async (request) => {
    let current: FetchRequest = { ...request, redirect: "manual" };
    for (let attempt = 0; attempt <= MAX_REDIRECTS; attempt++) {
      if (jar.size > 0) {
        const cookie = [...jar].map(([name, value]) => `${name}=${value}`).join("; ");
        current = { ...current, headers: withCookieHeader(current.headers, cookie) };
      }
      const response = await send(current);
      storeCookies(jar, response.headers.getSetCookie());
      if (response.status < 300 || response.status > 399) return response;
      const location = response.headers.get("Location");
      if (!location) return response;
      current = { url: new URL(location, current.url.toString()).toString(), method: "GET", redirect: "manual" };
    }
    throw new Error("Too many redirects");
  };
}

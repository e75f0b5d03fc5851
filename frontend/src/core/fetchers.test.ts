import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createCookieFetcher,
  createNativeFetcher,
  DEFAULT_USER_AGENT,
  ResponseHeaderList,
  type RawHttpResponse,
} from "./fetchers";

type RawFetchArgs = {
  url: string;
  method: string;
  headers: [string, string][] | null;
  body: string | null;
  maxRedirections: number | null;
};

/** A fake desktop host whose `raw_fetch` answers from a route table. */
function installHost(route: (args: RawFetchArgs) => RawHttpResponse) {
  const calls: RawFetchArgs[] = [];
  const invoke = vi.fn(async (command: string, args?: Record<string, unknown>) => {
    if (command !== "raw_fetch") throw { name: "Error", message: `unknown command ${command}` };
    const typed = args as RawFetchArgs;
    calls.push(typed);
    return route(typed);
  });
  vi.stubGlobal("__KAVEL__", { invoke, listen: vi.fn() });
  return { calls, invoke };
}

const ok = (headers: [string, string][] = [], body = "ok"): RawHttpResponse => ({ status: 200, headers, body });
const redirect = (location: string, headers: [string, string][] = []): RawHttpResponse => ({
  status: 302,
  headers: [["location", location], ...headers],
  body: "",
});
const headerNames = (args: RawFetchArgs) => (args.headers ?? []).map(([name]) => name.toLowerCase());
const headerValue = (args: RawFetchArgs, name: string) =>
  (args.headers ?? []).filter(([key]) => key.toLowerCase() === name.toLowerCase()).map(([, value]) => value);

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("ResponseHeaderList", () => {
  const list = new ResponseHeaderList([
    ["content-type", "text/html"],
    ["set-cookie", "a=1; Path=/"],
    ["Set-Cookie", "b=2"],
    ["x-empty", ""],
  ]);

  it.each([
    ["Content-Type", "text/html"],
    ["set-cookie", "a=1; Path=/, b=2"],
    ["SET-COOKIE", "a=1; Path=/, b=2"],
    ["x-empty", ""],
    ["location", null],
  ])("get(%s)", (name, expected) => {
    expect(list.get(name)).toBe(expected);
  });

  it("getSetCookie gives each line in order", () => {
    expect(list.getSetCookie()).toEqual(["a=1; Path=/", "b=2"]);
    expect(new ResponseHeaderList([]).getSetCookie()).toEqual([]);
  });
});

describe("createNativeFetcher on the desktop", () => {
  it("maps the request onto raw_fetch arguments", async () => {
    const host = installHost(() => ({ status: 201, headers: [["set-cookie", "s=1"], ["set-cookie", "t=2"]], body: "réponse" }));
    const fetcher = createNativeFetcher();

    const response = await fetcher({
      url: new URL("https://demo.example/pronote/appelfonction/3/123"),
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Extra": "1" },
      content: '{"a":1}',
      redirect: "manual",
    });

    expect(host.invoke).toHaveBeenCalledWith("raw_fetch", {
      url: "https://demo.example/pronote/appelfonction/3/123",
      method: "POST",
      headers: [
        ["User-Agent", DEFAULT_USER_AGENT],
        ["Content-Type", "application/json"],
        ["X-Extra", "1"],
      ],
      body: '{"a":1}',
      maxRedirections: 0,
    });
    expect(response.status).toBe(201);
    expect(response.content).toBe("réponse");
    expect(response.headers.getSetCookie()).toEqual(["s=1", "t=2"]);
  });

  it.each([
    { request: { url: "https://x.example/" }, method: "GET", body: null, maxRedirections: null },
    // The body only travels with POST; any other method, including "post", sends none.
    { request: { url: "https://x.example/", method: "post", content: "ignored" }, method: "post", body: null, maxRedirections: null },
    { request: { url: "https://x.example/", method: "POST" }, method: "POST", body: null, maxRedirections: null },
    { request: { url: "https://x.example/", method: "GET", content: "ignored", redirect: "manual" as const }, method: "GET", body: null, maxRedirections: 0 },
  ])("method $method, body $body, maxRedirections $maxRedirections", async ({ request, method, body, maxRedirections }) => {
    const host = installHost(() => ok());
    await createNativeFetcher()(request);
    expect(host.calls[0]).toMatchObject({ url: "https://x.example/", method, body, maxRedirections });
  });

  it.each(["User-Agent", "user-agent", "USER-AGENT"])("keeps a caller's own %s as the only one", async (name) => {
    const host = installHost(() => ok());
    await createNativeFetcher()({ url: "https://x.example/", headers: { [name]: "Mine/1.0" } });
    expect(host.calls[0].headers).toEqual([[name, "Mine/1.0"]]);
  });

  it("accepts a browser header collection", async () => {
    const host = installHost(() => ok());
    await createNativeFetcher()({ url: "https://x.example/", headers: new Headers({ Accept: "text/html" }) });
    expect(host.calls[0].headers).toEqual([
      ["User-Agent", DEFAULT_USER_AGENT],
      ["accept", "text/html"],
    ]);
  });

  it("rejects with the host's error, members kept", async () => {
    vi.stubGlobal("__KAVEL__", {
      invoke: vi.fn(async () => {
        throw { name: "NetworkError", message: "error sending request for url (https://x.example/)", pendingId: 7 };
      }),
      listen: vi.fn(),
    });
    const failure = createNativeFetcher()({ url: "https://x.example/" });
    await expect(failure).rejects.toBeInstanceOf(Error);
    await expect(failure).rejects.toMatchObject({
      name: "NetworkError",
      message: "error sending request for url (https://x.example/)",
      pendingId: 7,
    });
  });
});

describe("createNativeFetcher in a browser", () => {
  beforeEach(() => {
    expect(window.__KAVEL__).toBeUndefined();
  });

  it("uses the page's fetch with one User-Agent", async () => {
    const fetchSpy = vi.fn(async () => new Response("corps", { status: 404, headers: { "X-Test": "1" } }));
    vi.stubGlobal("fetch", fetchSpy);

    const response = await createNativeFetcher()({
      url: "https://x.example/a",
      method: "POST",
      headers: { "user-agent": "Mine/1.0" },
      content: "payload",
      redirect: "manual",
    });

    const [url, init] = fetchSpy.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("https://x.example/a");
    expect(init).toMatchObject({ method: "POST", body: "payload", redirect: "manual" });
    expect(new Headers(init.headers).get("user-agent")).toBe("Mine/1.0");
    expect(response.status).toBe(404);
    expect(response.content).toBe("corps");
    expect(response.headers.get("x-test")).toBe("1");
  });
});

describe("createCookieFetcher", () => {
  it("follows 10 redirects and fails on the 11th", async () => {
    const chain = (hops: number) =>
      installHost(({ url }) => {
        const step = Number(new URL(url).searchParams.get("step") ?? "0");
        return step < hops ? redirect(`/next?step=${step + 1}`) : ok([], `arrived at ${step}`);
      });

    const ten = chain(10);
    const response = await createCookieFetcher()({ url: "https://x.example/start" });
    expect(response.content).toBe("arrived at 10");
    expect(ten.calls).toHaveLength(11);
    expect(ten.calls.every((call) => call.maxRedirections === 0)).toBe(true);

    vi.unstubAllGlobals();
    const eleven = chain(11);
    await expect(createCookieFetcher()({ url: "https://x.example/start" })).rejects.toThrow("Too many redirects");
    expect(eleven.calls).toHaveLength(11);
  });

  it("keeps cookies across redirects and sends them in jar order", async () => {
    const host = installHost(({ url }) => {
      switch (new URL(url).pathname) {
        case "/login":
          return redirect("https://sso.example/ticket", [
            ["set-cookie", "JSESSIONID=abc; Path=/; HttpOnly"],
            ["set-cookie", " spaced = v1 ; Secure"],
          ]);
        case "/ticket":
          return redirect("../home", [["set-cookie", "JSESSIONID=def"]]);
        default:
          return ok([["set-cookie", "late=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT"]]);
      }
    });
    const fetcher = createCookieFetcher([["initial", "0"]]);

    await fetcher({
      url: "https://x.example/login",
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded", cookie: "caller=1" },
      content: "user=a",
    });

    expect(host.calls.map((c) => c.url)).toEqual([
      "https://x.example/login",
      "https://sso.example/ticket",
      "https://sso.example/home",
    ]);
    // First request: the caller's headers stay, its cookie line gives way to the jar's.
    expect(host.calls[0]).toMatchObject({ method: "POST", body: "user=a" });
    expect(headerValue(host.calls[0], "cookie")).toEqual(["initial=0"]);
    expect(headerValue(host.calls[0], "content-type")).toEqual(["application/x-www-form-urlencoded"]);
    // Redirects: plain GETs carrying only the default user agent and the cookies.
    expect(host.calls[1]).toMatchObject({ method: "GET", body: null });
    expect(headerNames(host.calls[1])).toEqual(["user-agent", "cookie"]);
    expect(headerValue(host.calls[1], "cookie")).toEqual(["initial=0; JSESSIONID=abc; spaced=v1"]);
    expect(headerValue(host.calls[2], "cookie")).toEqual(["initial=0; JSESSIONID=def; spaced=v1"]);

    // The jar outlives the call; an expired cookie is kept like any other.
    await fetcher({ url: "https://x.example/again" });
    expect(headerValue(host.calls[3], "cookie")).toEqual(["initial=0; JSESSIONID=def; spaced=v1; late=1"]);
  });

  it.each(["=value", "novalue", " =value", ""])("ignores the Set-Cookie line %j", async (line) => {
    const host = installHost(() => ok([["set-cookie", line]]));
    const fetcher = createCookieFetcher();
    await fetcher({ url: "https://x.example/" });
    await fetcher({ url: "https://x.example/" });
    expect(headerValue(host.calls[1], "cookie")).toEqual([]);
  });

  it("replaces the Cookie header of a header collection", async () => {
    const host = installHost(() => ok());
    await createCookieFetcher([["a", "1"]])({ url: "https://x.example/", headers: new Headers({ Cookie: "old=1" }) });
    expect(headerValue(host.calls[0], "cookie")).toEqual(["a=1"]);
  });

  it("sends no user agent of its own when the caller gives one", async () => {
    const host = installHost(() => ok());
    await createCookieFetcher([["a", "1"]])({ url: "https://x.example/", headers: { "user-agent": "Mine/1.0" } });
    expect(headerValue(host.calls[0], "user-agent")).toEqual(["Mine/1.0"]);
  });

  it.each([
    { status: 302, headers: [] as [string, string][], note: "a redirect without Location" },
    { status: 304, headers: [] as [string, string][], note: "not modified" },
    { status: 500, headers: [["location", "/elsewhere"]] as [string, string][], note: "an error status" },
  ])("returns $note as it is", async ({ status, headers }) => {
    const host = installHost(() => ({ status, headers, body: "" }));
    const response = await createCookieFetcher()({ url: "https://x.example/" });
    expect(response.status).toBe(status);
    expect(host.calls).toHaveLength(1);
  });

  it("gives each fetcher its own jar", async () => {
    const host = installHost(() => ok([["set-cookie", "mine=1"]]));
    await createCookieFetcher()({ url: "https://x.example/" });
    await createCookieFetcher()({ url: "https://x.example/" });
    expect(headerValue(host.calls[1], "cookie")).toEqual([]);
  });
});

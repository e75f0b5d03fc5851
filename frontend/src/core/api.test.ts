import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError, createAuthedCalls, login, nonJsonReply, transcribeAudio } from "./api";
import { resetPlatformCacheForTests } from "./platform";

type Reply = { status?: number; body?: string; headers?: Record<string, string> };

function stubFetch(...replies: Reply[]) {
  const queue = [...replies];
  const spy = vi.fn(async (_url: string, _init?: RequestInit) => {
    const { status = 200, body = "", headers = {} } = queue.shift() ?? {};
    return new Response(body === "" && [204, 304].includes(status) ? null : body, { status, headers });
  });
  vi.stubGlobal("fetch", spy);
  return spy;
}

const authHeader = (init: RequestInit | undefined) => new Headers(init?.headers).get("Authorization");

function session(initial: string | null) {
  let token = initial;
  const onRefreshedToken = vi.fn((value: string) => {
    token = value;
  });
  const onUnauthorized = vi.fn();
  const calls = createAuthedCalls({ getToken: () => token, onRefreshedToken, onUnauthorized });
  return { calls, onRefreshedToken, onUnauthorized };
}

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

describe("authenticated companion calls", () => {
  it("takes a refreshed token and sends it with the next call", async () => {
    const fetchSpy = stubFetch({ body: '{"ok":1}', headers: { "X-Refreshed-Token": "NEW" } }, { body: "[]" });
    const { calls, onRefreshedToken } = session("OLD");

    await expect(calls.fetchApi("/api/timetable", { date: "2026-12-14", empty: "", none: null })).resolves.toEqual({ ok: 1 });
    await calls.postApi("/api/discussions/new", { subject: "s" });

    expect(onRefreshedToken).toHaveBeenCalledWith("NEW");
    const [firstUrl, firstInit] = fetchSpy.mock.calls[0];
    expect(firstUrl).toBe(window.location.origin + "/api/timetable?date=2026-12-14");
    expect(authHeader(firstInit)).toBe("Bearer OLD");
    const [, secondInit] = fetchSpy.mock.calls[1];
    expect(authHeader(secondInit)).toBe("Bearer NEW");
    expect(secondInit).toMatchObject({ method: "POST", body: '{"subject":"s"}' });
    expect(new Headers(secondInit?.headers).get("Content-Type")).toBe("application/json");
  });

  it("signs out on 401", async () => {
    stubFetch({ status: 401, body: '{"error":"whatever"}' });
    const { calls, onUnauthorized } = session("T");
    await expect(calls.fetchApi("/api/gradebook/classes")).rejects.toMatchObject({
      name: "ApiError",
      status: 401,
      message: "Session expirée",
    });
    expect(onUnauthorized).toHaveBeenCalledOnce();
  });

  it("refuses to send without a token", async () => {
    const fetchSpy = stubFetch();
    await expect(session(null).calls.callApi("/api/x")).rejects.toMatchObject({ status: 401, message: "Non authentifié" });
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it.each([
    { reply: { body: "" }, result: {} },
    { reply: { body: "<html>oops</html>" }, result: {} },
    { reply: { status: 500, body: "<html>oops</html>" }, error: { status: 500, message: "Erreur 500", details: "<html>oops</html>" } },
    { reply: { status: 404, body: "{}" }, error: { status: 404, message: "Erreur 404", details: "" } },
    {
      reply: { status: 400, body: '{"error":"Classe manquante","details":"class"}' },
      error: { status: 400, message: "Classe manquante", details: "class", data: { error: "Classe manquante", details: "class" } },
    },
  ])("reply $reply.status $reply.body", async ({ reply, result, error }) => {
    stubFetch(reply);
    const call = session("T").calls.callApi("/api/x", { method: "DELETE", headers: { "X-Extra": "1" } });
    if (error) {
      await expect(call).rejects.toBeInstanceOf(ApiError);
      await expect(call).rejects.toMatchObject(error);
    } else {
      await expect(call).resolves.toEqual(result);
    }
  });
});

describe("non-JSON companion replies", () => {
  it("names the status and the page title", () => {
    const reply = nonJsonReply(502, "text/html", "<html><head><TITLE> 502 Bad Gateway </TITLE></head><body>nginx</body></html>");
    expect(reply.error).toBe("Réponse invalide du serveur");
    expect(reply.details).toBe(
      "Le serveur a renvoyé une réponse inattendue (HTTP 502 — 502 Bad Gateway). Réessayez dans quelques instants.",
    );
    expect(reply.debugLog).toBe(
      "[ERROR] Réponse non-JSON du serveur (HTTP 502)\n[HTTP] Content-Type: text/html\n[HTTP] Body (500 premiers caractères): <html><head><TITLE> 502 Bad Gateway </TITLE></head><body>nginx</body></html>",
    );
  });

  it("uses the start of the body without tags when there is no title", () => {
    // 35 characters (a blank, markup and text), then 665 "x": the title is the first 120
    // characters without tags, trimmed (85 "x" kept), the debug log the first 500 (465 "x").
    const body = " <p>Service <b>indisponible</b></p>" + "x".repeat(665);
    const reply = nonJsonReply(503, null, body);
    expect(reply.details).toBe(
      "Le serveur a renvoyé une réponse inattendue (HTTP 503 — Service indisponible" +
        "x".repeat(85) +
        "). Réessayez dans quelques instants.",
    );
    expect(reply.debugLog).toBe(
      "[ERROR] Réponse non-JSON du serveur (HTTP 503)\n[HTTP] Content-Type: absent\n" +
        "[HTTP] Body (500 premiers caractères):  <p>Service <b>indisponible</b></p>" +
        "x".repeat(465),
    );
  });

  it("reaches the caller of the client through ApiError", async () => {
    stubFetch({ status: 502, body: "<title>Bad Gateway</title>", headers: { "Content-Type": "text/html" } });
    const failure = login("https://x.example/pronote/", "u", "p");
    await expect(failure).rejects.toMatchObject({
      status: 502,
      message: "Réponse invalide du serveur",
      details: "Le serveur a renvoyé une réponse inattendue (HTTP 502 — Bad Gateway). Réessayez dans quelques instants.",
    });
  });
});

describe("companion client", () => {
  it("sends only the optional sign-in fields that are given", async () => {
    const fetchSpy = stubFetch({ body: '{"token":"t"}' });
    await login("https://x.example/", "u", "p", undefined, "", "device-1");
    expect(JSON.parse(fetchSpy.mock.calls[0][1]!.body as string)).toEqual({
      pronoteUrl: "https://x.example/",
      username: "u",
      password: "p",
      deviceUUID: "device-1",
    });
  });

  it("uploads audio as one multipart part and returns the text", async () => {
    const fetchSpy = stubFetch({ body: '{"text":"bonjour"}' });
    await expect(transcribeAudio(new Blob(["x"]), "T")).resolves.toBe("bonjour");
    const [url, init] = fetchSpy.mock.calls[0];
    expect(url).toBe("/api/vocal/stt");
    expect(authHeader(init)).toBe("Bearer T");
    expect(new Headers(init?.headers).has("X-Api-Key")).toBe(true);
    expect(((init?.body as FormData).get("audio") as File).name).toBe("audio.webm");
  });
});

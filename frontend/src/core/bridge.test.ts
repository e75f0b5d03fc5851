import { afterEach, describe, expect, it, vi } from "vitest";
import { BridgeError, hasDesktopBridge, invoke, listen } from "./bridge";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("desktop bridge", () => {
  it("passes commands and events through", async () => {
    const unlisten = vi.fn();
    const host = {
      invoke: vi.fn(async () => ({ ok: true })),
      listen: vi.fn(async () => unlisten),
    };
    vi.stubGlobal("__KAVEL__", host);
    const handler = vi.fn();

    expect(hasDesktopBridge()).toBe(true);
    await expect(invoke("open_cas_webview", { pronoteUrl: "https://x.example/" })).resolves.toEqual({ ok: true });
    expect(host.invoke).toHaveBeenCalledWith("open_cas_webview", { pronoteUrl: "https://x.example/" });
    await expect(listen("cas-auth-result", handler)).resolves.toBe(unlisten);
    expect(host.listen).toHaveBeenCalledWith("cas-auth-result", handler);
  });

  it.each([
    { rejected: "dns error: failed to lookup address", name: "Error", message: "dns error: failed to lookup address", extra: {} },
    {
      rejected: { name: "SecurityError", message: "PIN requis", pendingId: "p-1" },
      name: "SecurityError",
      message: "PIN requis",
      extra: { pendingId: "p-1" },
    },
    { rejected: { message: "sans nom" }, name: "Error", message: "sans nom", extra: {} },
    { rejected: new TypeError("boom"), name: "TypeError", message: "boom", extra: {} },
  ])("a rejection $rejected becomes an Error named $name", async ({ rejected, name, message, extra }) => {
    vi.stubGlobal("__KAVEL__", { invoke: vi.fn(async () => Promise.reject(rejected)), listen: vi.fn() });
    const error = await invoke("raw_fetch", {}).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject({ name, message, ...extra });
  });

  it("fails plainly without a host", async () => {
    expect(hasDesktopBridge()).toBe(false);
    await expect(invoke("raw_fetch")).rejects.toBeInstanceOf(BridgeError);
    await expect(listen("cas-auth-result", () => {})).rejects.toMatchObject({ name: "BridgeUnavailable" });
  });
});

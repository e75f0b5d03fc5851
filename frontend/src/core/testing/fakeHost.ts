/**
 * A stand-in desktop host for tests: the store file and credential store in memory, plus any
 * command handlers a test adds. Installs `window.__KAVEL__` and resets the platform decision.
 */
import { vi } from "vitest";
import { resetPlatformCacheForTests } from "../platform";

type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeHost {
  /** Values of "credentials.json" as the host holds them. */
  file: Record<string, unknown>;
  /** Tokens the core keeps in the credential store: profile id to token (never sent to the page). */
  secrets: Record<string, string>;
  calls: { command: string; args: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
}

export function installFakeHost(handlers: Record<string, Handler> = {}): FakeHost {
  const host: FakeHost = { file: {}, secrets: {}, calls: [], handlers: { ...handlers } };
  const builtIn: Record<string, Handler> = {
    store_get: ({ key }) => host.file[key as string] ?? null,
    store_set: ({ key, value }) => void (host.file[key as string] = value),
    store_delete: ({ key }) => delete host.file[key as string],
    store_save: () => null,
    token_presence: ({ profileIds }) => ({ present: (profileIds as string[]).filter((id) => host.secrets[id]) }),
    token_forget: ({ profileId }) => void delete host.secrets[profileId as string],
  };
  const invoke = vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
    host.calls.push({ command, args });
    const handler = host.handlers[command] ?? builtIn[command];
    if (!handler) throw { name: "Error", message: "unknown command " + command };
    return handler(args) ?? null;
  });
  vi.stubGlobal("__KAVEL__", { invoke, listen: vi.fn(async () => () => {}) });
  resetPlatformCacheForTests();
  return host;
}

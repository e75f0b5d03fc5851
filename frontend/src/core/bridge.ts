/**
 * Access to the desktop host. The host injects `window.__KAVEL__` before the page's scripts run;
 * commands are called by exact name with named camelCase arguments, events are named in kebab
 * case and carry JSON payloads.
 */

export interface KavelBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __KAVEL__?: KavelBridge;
  }
}

/**
 * A failed native command. The host rejects with an object carrying at least `name` and
 * `message`; any further members (for instance `pendingId`) are kept on the error.
 */
export class BridgeError extends Error {
  [member: string]: unknown;

  constructor(name: string, message: string, extra?: Record<string, unknown>) {
    super(message);
    if (extra) {
      for (const [key, value] of Object.entries(extra)) {
        if (key !== "name" && key !== "message" && key !== "stack") this[key] = value;
      }
    }
    this.name = name;
  }
}

function bridge(): KavelBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__KAVEL__;
}

export function hasDesktopBridge(): boolean {
  return bridge() !== undefined;
}

/** Turns whatever the host rejected with into an Error that still says what went wrong. */
export function toBridgeError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === "string") return new BridgeError("Error", reason);
  if (reason !== null && typeof reason === "object") {
    const { name, message, ...extra } = reason as Record<string, unknown>;
    return new BridgeError(
      typeof name === "string" && name !== "" ? name : "Error",
      typeof message === "string" ? message : String(message ?? ""),
      extra,
    );
  }
  return new BridgeError("Error", String(reason));
}

export async function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  const host = bridge();
  if (!host) throw new BridgeError("BridgeUnavailable", `Desktop bridge unavailable for command ${command}`);
  try {
    return (await host.invoke(command, args)) as T;
  } catch (reason) {
    throw toBridgeError(reason);
  }
}

/** Subscribes to a host event; resolves to the function that ends the subscription. */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const host = bridge();
  if (!host) throw new BridgeError("BridgeUnavailable", `Desktop bridge unavailable for event ${event}`);
  try {
    return await host.listen(event, handler as (payload: unknown) => void);
  } catch (reason) {
    throw toBridgeError(reason);
  }
}

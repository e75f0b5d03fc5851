/**
 * ENT automation data, kept in the profile encrypted under the user's 4-digit code:
 * PBKDF2-HMAC-SHA-256 (100,000 iterations) derives an AES-256-GCM key from the code.
 */
import { addCapturedStep } from "../cas/casWebView";
import type { CapturedStep } from "../cas/types";

export interface AutomationData {
  entFormSteps: CapturedStep[];
  /** Pronote PIN typed during the recorded sign-in. */
  pronotePin?: string;
}

/** Stored form: each member is Base64 of raw bytes (salt 16, iv 12, ciphertext with its tag). */
export interface AutomationBlob {
  salt: string;
  iv: string;
  ciphertext: string;
}

export const WRONG_CODE_TEXT = "Code incorrect";
const ITERATIONS = 100_000;

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export async function deriveAutomationKey(code: string, salt: Uint8Array<ArrayBuffer>): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey("raw", new TextEncoder().encode(code), "PBKDF2", false, [
    "deriveKey",
  ]);
  return crypto.subtle.deriveKey(
    { name: "PBKDF2", hash: "SHA-256", salt, iterations: ITERATIONS },
    material,
    { name: "AES-GCM", length: 256 },
    false,
    ["encrypt", "decrypt"],
  );
}

/** Encrypts with a fresh salt and iv; the result is the blob's JSON text as stored. */
export async function encryptAutomationData(data: AutomationData, code: string): Promise<string> {
  const salt = crypto.getRandomValues(new Uint8Array(16));
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const key = await deriveAutomationKey(code, salt);
  const plain = new TextEncoder().encode(JSON.stringify(data));
  const sealed = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-GCM", iv }, key, plain));
  const blob: AutomationBlob = { salt: toBase64(salt), iv: toBase64(iv), ciphertext: toBase64(sealed) };
  return JSON.stringify(blob);
}

/** Opens a blob (object or its JSON text); any failure is "Code incorrect". */
export async function decryptAutomationData(blob: AutomationBlob | string, code: string): Promise<AutomationData> {
  try {
    const parsed = (typeof blob === "string" ? JSON.parse(blob) : blob) as AutomationBlob;
    const key = await deriveAutomationKey(code, fromBase64(parsed.salt));
    const plain = await crypto.subtle.decrypt({ name: "AES-GCM", iv: fromBase64(parsed.iv) }, key, fromBase64(parsed.ciphertext));
    const data = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(plain)) as AutomationData;
    if (!data || typeof data !== "object" || !Array.isArray(data.entFormSteps)) throw new Error("bad data");
    return data;
  } catch {
    throw new Error(WRONG_CODE_TEXT);
  }
}

const withoutTrailingSlashes = (url: string) => url.replace(/\/+$/, "");

/** The saved profile of a Pronote URL: same URL without final slashes, else one URL prefixing the other. */
export function findProfileForUrl<P extends { pronoteUrl: string }>(profiles: P[], url: string): P | undefined {
  const wanted = withoutTrailingSlashes(url);
  return (
    profiles.find((p) => withoutTrailingSlashes(p.pronoteUrl) === wanted) ??
    profiles.find((p) => {
      const own = withoutTrailingSlashes(p.pronoteUrl);
      return own !== "" && wanted !== "" && (own.startsWith(wanted) || wanted.startsWith(own));
    })
  );
}

/** Only exact URL matches (without final slashes). */
export function findProfileWithSameUrl<P extends { pronoteUrl: string }>(profiles: P[], url: string): P | undefined {
  const wanted = withoutTrailingSlashes(url);
  return profiles.find((p) => withoutTrailingSlashes(p.pronoteUrl) === wanted);
}

/**
 * The saved steps with those captured during a successful replay: a form met for the first time
 * is added; a known form (same signature, same host) that the teacher filled differently (the
 * password corrected after a stale replay) replaces the saved one, so the next replay sends the
 * values that worked. `changed` counts the steps added or replaced (0: nothing to save).
 */
export function mergeCapturedSteps(saved: CapturedStep[], captured: CapturedStep[]): { steps: CapturedStep[]; changed: number } {
  const steps = [...saved];
  let changed = 0;
  for (const step of captured) {
    const before = JSON.stringify(steps);
    addCapturedStep(steps, step);
    if (JSON.stringify(steps) !== before) changed++;
  }
  return { steps, changed };
}

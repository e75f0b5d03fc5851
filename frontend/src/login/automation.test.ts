import { describe, expect, it, vi } from "vitest";
import vectors from "./__fixtures__/automation.json";
import {
  decryptAutomationData,
  deriveAutomationKey,
  encryptAutomationData,
  findProfileForUrl,
  mergeCapturedSteps,
  type AutomationData,
} from "./automation";
import type { CapturedStep } from "../cas/types";

// 100,000-round key derivations: generous limits for loaded machines.
vi.setConfig({ testTimeout: 60000 });

interface Case {
  name: string;
  code: string;
  salt: string;
  iv: string;
  ciphertext?: string;
  plaintextJson?: string;
  expected: { derivedKeyHex: string; blobJson?: string; error?: string };
}

const cases = (vectors as { cases: Case[] }).cases;
const bytes = (b64: string) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
const hex = (buffer: ArrayBuffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
const fromHex = (text: string) => Uint8Array.from(text.match(/../g)!, (h) => parseInt(h, 16));

describe("automation blob vectors", () => {
  it.each(cases.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    // The derived key cannot be read back: it must seal a probe as the vector's key bytes do.
    const key = await deriveAutomationKey(c.code, bytes(c.salt));
    const reference = await crypto.subtle.importKey("raw", fromHex(c.expected.derivedKeyHex), "AES-GCM", false, ["encrypt"]);
    const probe = new TextEncoder().encode("sonde");
    const gcm = { name: "AES-GCM", iv: bytes(c.iv) };
    expect(hex(await crypto.subtle.encrypt(gcm, key, probe))).toBe(hex(await crypto.subtle.encrypt(gcm, reference, probe)));

    const blob = c.expected.blobJson ?? JSON.stringify({ salt: c.salt, iv: c.iv, ciphertext: c.ciphertext });
    if (c.expected.error) {
      await expect(decryptAutomationData(blob, c.code)).rejects.toThrow("Code incorrect");
    } else {
      const data = await decryptAutomationData(blob, c.code);
      expect(JSON.stringify(data)).toBe(c.plaintextJson);
      // Sealed with the vector's salt and iv, the same data gives the stored blob byte for byte.
      const random = vi.spyOn(crypto, "getRandomValues").mockImplementation((out: ArrayBufferView) => {
        const view = new Uint8Array(out.buffer);
        view.set(bytes(view.length === 16 ? c.salt : c.iv));
        return out;
      });
      try {
        expect(await encryptAutomationData(JSON.parse(c.plaintextJson!) as AutomationData, c.code)).toBe(c.expected.blobJson);
      } finally {
        random.mockRestore();
      }
    }
  });

  it("round-trips with a fresh salt and iv each time, and refuses another code or a damaged blob", async () => {
    const data: AutomationData = { entFormSteps: [{ type: "click", url: "https://ent.example/", signature: "click:Go", clickText: "Go" }] };
    const a = await encryptAutomationData(data, "0042");
    const b = await encryptAutomationData(data, "0042");
    const pa = JSON.parse(a);
    expect(bytes(pa.salt)).toHaveLength(16);
    expect(bytes(pa.iv)).toHaveLength(12);
    expect(pa.salt).not.toBe(JSON.parse(b).salt);
    expect(await decryptAutomationData(a, "0042")).toEqual(data);
    await expect(decryptAutomationData(a, "0043")).rejects.toThrow("Code incorrect");
    await expect(decryptAutomationData("not json", "0042")).rejects.toThrow("Code incorrect");
    await expect(decryptAutomationData({ ...pa, iv: "" }, "0042")).rejects.toThrow("Code incorrect");
  });
});

describe("merging and profile lookup", () => {
  const step = (signature: string): CapturedStep => ({ type: "form", url: "https://ent.example/login", signature, fields: [] });

  it("adds the forms the saved recording does not know, and nothing for a replay that matched", () => {
    expect(mergeCapturedSteps([step("a|b")], [step("a|b")])).toEqual({ steps: [step("a|b")], changed: 0 });
    expect(mergeCapturedSteps([step("a|b")], [step("a|b"), step("otp")])).toEqual({ steps: [step("a|b"), step("otp")], changed: 1 });
  });

  it("replaces a known form filled anew (the password corrected after a stale replay), on its host only", () => {
    const login = (password: string, url = "https://ent.example/login"): CapturedStep => ({
      ...step("password|username"),
      url,
      fields: [
        { name: "username", type: "text", value: "jean", tagName: "INPUT", index: 0 },
        { name: "password", type: "password", value: password, tagName: "INPUT", index: 1 },
      ],
    });
    const corrected = mergeCapturedSteps([login("old"), step("otp")], [login("new")]);
    expect(corrected).toEqual({ steps: [login("new"), step("otp")], changed: 1 });
    const elsewhere = mergeCapturedSteps([login("old")], [login("new", "https://other.example/login")]);
    expect(elsewhere.steps).toEqual([login("old"), login("new", "https://other.example/login")]);
  });

  it("finds the profile of a URL by exact match first, then by prefix", () => {
    const profiles = [
      { id: "1", pronoteUrl: "https://x.example/pronote/professeur.html" },
      { id: "2", pronoteUrl: "https://x.example/pronote" },
    ];
    expect(findProfileForUrl(profiles, "https://x.example/pronote/")?.id).toBe("2");
    expect(findProfileForUrl(profiles.slice(0, 1), "https://x.example/pronote/")?.id).toBe("1");
    expect(findProfileForUrl(profiles, "https://y.example/pronote/")).toBeUndefined();
  });
});

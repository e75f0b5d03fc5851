// The secret scanner of the end-to-end checks: finds a known secret value (password, PIN,
// code, token) in a text or a file, in every form a program could write it: verbatim,
// percent-encoded (URL component, form body, every byte escaped), Base64 (standard and URL-safe)
// and hexadecimal. Pure functions over strings and files, no dependencies (tested by
// secretScan.test.mjs).
import fs from "node:fs";
import path from "node:path";

/**
 * Values this short (PINs, codes) are only found as a whole word, any character that is not a
 * letter or a digit being a boundary ("pin=1234", "/unlock/1357", "?code=1357&"), so that the
 * digits inside a longer number or word do not count. Longer values are found anywhere.
 */
const SHORT = 8;
const isShort = (value) => value.length < SHORT;

const escapeRegExp = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const hexOf = (buf) => buf.toString("hex");
const eachByteEscaped = (buf) => [...buf].map((b) => `%${b.toString(16).padStart(2, "0").toUpperCase()}`).join("");

/**
 * The Base64 text that every encoding of `value` contains, wherever it stands in the encoded
 * data: one per alignment (0, 1 or 2 bytes before it in its group of three), without the
 * characters the neighbouring bytes change. A short value is only looked for encoded alone.
 */
function base64Forms(value) {
  const bytes = Buffer.from(value, "utf8");
  const alone = bytes.toString("base64");
  if (isShort(value)) return [alone, alone.replace(/=+$/, "")];
  const forms = [];
  for (let offset = 0; offset < 3; offset++) {
    const encoded = Buffer.concat([Buffer.alloc(offset), bytes]).toString("base64").replace(/=+$/, "");
    // Characters that hold bits of the padding bytes before, or of unknown bytes after.
    const first = offset === 0 ? 0 : offset + 1;
    const last = Math.floor(((offset + bytes.length) * 8) / 6);
    forms.push(encoded.slice(first, last));
  }
  return forms;
}

/** Every written form of `value`, named, without repeats. */
export function secretForms(value) {
  const bytes = Buffer.from(value, "utf8");
  const forms = [
    ["verbatim", value],
    ["percent-encoded", encodeURIComponent(value)],
    ["percent-encoded (lower case)", encodeURIComponent(value).replace(/%[0-9A-F]{2}/g, (e) => e.toLowerCase())],
    ["form-encoded", new URLSearchParams({ v: value }).toString().slice(2)],
    ["every byte percent-encoded", eachByteEscaped(bytes)],
    ["every byte percent-encoded (lower case)", eachByteEscaped(bytes).toLowerCase()],
    ["hex", hexOf(bytes)],
    ["hex (upper case)", hexOf(bytes).toUpperCase()],
    ...base64Forms(value).flatMap((b) => [
      ["base64", b],
      ["base64url", b.replace(/\+/g, "-").replace(/\//g, "_")],
    ]),
  ];
  const seen = new Set();
  return forms.filter(([, text]) => text.length > 0 && !seen.has(text) && seen.add(text));
}

/**
 * UUIDs (profile ids, request ids) are masked before looking for a short value: one of their
 * groups of four hexadecimal digits can be any four-digit PIN.
 */
const UUID = /\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b/gi;

/** The first place where `text` holds `value` in one of its forms: {form, index}, or null. */
export function findSecret(text, value) {
  const short = isShort(value);
  const haystack = short ? text.replace(UUID, (u) => "u".repeat(u.length)) : text;
  let found = null;
  for (const [form, written] of secretForms(value)) {
    const pattern = short
      ? new RegExp(`(?<![0-9A-Za-z])${escapeRegExp(written)}(?![0-9A-Za-z])`)
      : new RegExp(escapeRegExp(written));
    const hit = pattern.exec(haystack);
    if (hit && (!found || hit.index < found.index)) found = { form, index: hit.index };
  }
  return found;
}

/**
 * The text of a file for the scan. A text file (UTF-8, no NUL byte) is read whole. A binary file
 * (the web view's SQLite databases, caches) is read as its runs of printable characters, in
 * ASCII/UTF-8 and in UTF-16 (WebKit keeps local storage values as UTF-16), each run on a line of
 * its own: that is how a secret written as text lands in it, and the bytes of pages, numbers and
 * compressed data between runs are no boundary-less digits a PIN could be mistaken for.
 */
export function fileText(file) {
  const bytes = fs.readFileSync(file);
  if (!bytes.includes(0)) {
    const text = bytes.toString("utf8");
    if (!text.includes("\uFFFD")) return text;
  }
  const runs = (s) => (s.match(/[\x20-\x7e]{4,}/g) ?? []).join("\n");
  const odd = bytes.subarray(1);
  return [runs(bytes.toString("latin1")), runs(bytes.toString("utf16le")), runs(odd.toString("utf16le"))].join("\n");
}

/** Every regular file under `dir` (an empty list when it does not exist). */
export function filesUnder(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => path.join(e.parentPath ?? e.path, e.name));
}

/**
 * Every place where one of `secrets` ({name: value}) is written in `sources` ({name: text}):
 * a list of {secret, source, form, context}, empty when none is.
 */
export function scanTexts(secrets, sources) {
  const hits = [];
  for (const [secret, value] of Object.entries(secrets)) {
    for (const [source, text] of Object.entries(sources)) {
      const hit = findSecret(text, value);
      if (hit) hits.push({ secret, source, form: hit.form, context: text.slice(Math.max(0, hit.index - 120), hit.index + 60) });
    }
  }
  return hits;
}

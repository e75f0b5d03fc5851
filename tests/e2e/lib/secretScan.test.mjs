// The secret scanner finds each secret in every form a program could write it, and does not
// take the digits of a longer number, word or UUID for a PIN.
//   node --test tests/e2e/lib/secretScan.test.mjs
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileText, filesUnder, findSecret, scanTexts } from "./secretScan.mjs";

const b64 = (s) => Buffer.from(s).toString("base64");
const PIN = "1357";
const PASSWORD = "Lefevre!2025";
const TOKEN = "tok_9f8e7d6c5b4a39281706";

const found = [
  [PIN, "pin=1357", "verbatim"],
  [PIN, "GET /unlock?code=1357&next=/", "verbatim"],
  [PIN, "POST /unlock/1357 200", "verbatim"],
  [PIN, "{\"code\":\"1357\"}", "verbatim"],
  [PIN, "code+1357+", "verbatim"],
  [PIN, "line one\n1357\nline three", "verbatim"],
  [PIN, "body: code=%31%33%35%37", "every byte percent-encoded"],
  [PIN, `Authorization: Basic ${b64(PIN)}`, "base64"],
  [PIN, `k=${b64(PIN).replace(/=+$/, "")};`, "base64"],
  [PIN, "value 31333537 end", "hex"],
  [PASSWORD, "password=Lefevre%212025&remember=1", "form-encoded"],
  [PASSWORD, "{\"password\":\"Lefevre!2025\"}", "verbatim"],
  [PASSWORD, "q=Lefevre%212025", "form-encoded"],
  [PASSWORD, `Authorization: Basic ${b64(`MLefevre:${PASSWORD}`)}`, "base64"],
  [PASSWORD, `Basic ${b64(`x:${PASSWORD}`)}`, "base64"],
  [PASSWORD, `Basic ${b64(`xy:${PASSWORD}`)}`, "base64"],
  [PASSWORD, `t=${b64(`ab${PASSWORD}`).replace(/\+/g, "-").replace(/\//g, "_")}`, "base64"],
  [PASSWORD, `data ${Buffer.from(`{"p":"${PASSWORD}"}`).toString("hex")}`, "hex"],
  [PASSWORD, `DATA ${Buffer.from(PASSWORD).toString("hex").toUpperCase()}`, "hex (upper case)"],
  [TOKEN, `Bearer ${TOKEN}`, "verbatim"],
  [TOKEN, `t=${encodeURIComponent(TOKEN)}x`, "verbatim"],
];

for (const [secret, text, form] of found) {
  test(`finds ${JSON.stringify(secret)} in ${JSON.stringify(text)}`, () => {
    const hit = findSecret(text, secret);
    assert.ok(hit, "not found");
    assert.equal(hit.form, form);
  });
}

const notFound = [
  [PIN, "port 41357"],
  [PIN, "took 13579 ms"],
  [PIN, "step1357"],
  [PIN, "profile 8a1b2c3d-1357-4abc-8def-0123456789ab"],
  [PIN, "id 1357aaaa-0000-4abc-8def-0123456789ab"],
  [PIN, "hash MTM1Nw0123"],
  [PASSWORD, "password=Lefevre%212024"],
  [PASSWORD, b64("Lefevre!2024")],
  [TOKEN, TOKEN.slice(0, -1)],
];

for (const [secret, text] of notFound) {
  test(`does not take ${JSON.stringify(text)} for ${JSON.stringify(secret)}`, () => {
    assert.equal(findSecret(text, secret), null);
  });
}

test("scanTexts names the secret, the source and the form of each hit", () => {
  const hits = scanTexts({ PIN, password: PASSWORD }, { host: "GET /unlock/1357", simulator: "nothing here" });
  assert.deepEqual(
    hits.map(({ secret, source, form }) => [secret, source, form]),
    [["PIN", "host", "verbatim"]],
  );
});

test("files: text whole, binary by its printable runs in UTF-8 and UTF-16", () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "secret-scan-"));
  try {
    const write = (name, bytes) => {
      fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
      fs.writeFileSync(path.join(dir, name), bytes);
    };
    write("config/a.json", "{\"pin\":\"1357\"}");
    write("data/LocalStorage/x.sqlite", Buffer.concat([Buffer.from([0, 1, 2]), Buffer.from("k\u0000pin=1357", "utf16le"), Buffer.from([0])]));
    write("data/odd.bin", Buffer.concat([Buffer.from([0, 7]), Buffer.from("code=1357", "utf16le")]));
    write("data/ascii.bin", Buffer.concat([Buffer.from([0, 0xff]), Buffer.from("?code=1357&"), Buffer.from([0])]));
    write("cache/numbers.bin", Buffer.concat([Buffer.from([0]), Buffer.from("v=135790"), Buffer.from([0, 0x13, 0x57])]));
    const hits = Object.fromEntries(filesUnder(dir).map((f) => [path.relative(dir, f), findSecret(fileText(f), PIN) !== null]));
    assert.deepEqual(hits, {
      "config/a.json": true,
      "data/LocalStorage/x.sqlite": true,
      "data/odd.bin": true,
      "data/ascii.bin": true,
      "cache/numbers.bin": false,
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

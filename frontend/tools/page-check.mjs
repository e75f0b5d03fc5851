// Opens the built page (dist/) in Debian's Chromium under the same strict content policy the
// desktop host applies (per-load nonce on the inline style, everything else from 'self'),
// once as a browser and once with a stand-in desktop bridge. Prints what it finds, writes
// screenshots, and exits non-zero on a policy violation or a missing style or font.
//   node tools/page-check.mjs [outDir]
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { randomBytes } from "node:crypto";
import { extname, join, normalize } from "node:path";
import { chromium } from "playwright-core";

const dist = new URL("../dist/", import.meta.url).pathname;
const outDir = process.argv[2] ?? "/tmp";
const types = { ".html": "text/html", ".js": "text/javascript", ".svg": "image/svg+xml", ".woff2": "font/woff2" };

const server = createServer(async (req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
  let file = join(dist, path);
  let body;
  try {
    body = await readFile(file);
  } catch {
    file = join(dist, "index.html");
    body = await readFile(file);
  }
  const headers = { "Content-Type": types[extname(file)] ?? "application/octet-stream" };
  if (file.endsWith("index.html")) {
    const nonce = randomBytes(16).toString("base64");
    body = body.toString("utf8").replaceAll("__KAVEL_CSP_NONCE__", nonce);
    headers["Content-Security-Policy"] =
      `default-src 'self'; script-src 'self'; style-src 'self' 'nonce-${nonce}'; img-src 'self' data:; font-src 'self' data:`;
  }
  res.writeHead(200, headers).end(body);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
let failed = false;
try {
  for (const kind of ["web", "desktop"]) {
    const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
    const problems = [];
    page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
    page.on("pageerror", (e) => problems.push(String(e)));
    if (kind === "desktop") {
      await page.addInitScript(() => {
        window.__KAVEL__ = { invoke: async () => null, listen: async () => () => {} };
      });
    }
    await page.goto(`${origin}/timetable`, { waitUntil: "networkidle" });
    await page.evaluate(() => document.fonts.ready);
    const facts = await page.evaluate(() => {
      const h1 = document.querySelector("h1");
      const style = h1 && getComputedStyle(h1);
      return {
        path: location.pathname,
        platform: document.documentElement.dataset.platform,
        h1Family: style?.fontFamily,
        h1Weight: style?.fontWeight,
        loadedFonts: [...document.fonts].filter((f) => f.status === "loaded").map((f) => `${f.family} ${f.weight}`),
        styled: getComputedStyle(document.body).backgroundColor,
      };
    });
    await page.screenshot({ path: join(outDir, `kavel-${kind}.png`) });
    console.log(kind, JSON.stringify(facts), problems.length ? problems : "no errors");
    const weight = kind === "desktop" ? "600" : "700";
    if (problems.length || facts.platform !== kind || facts.h1Weight !== weight || !facts.loadedFonts.some((f) => f.startsWith("Lexend")) || !facts.loadedFonts.some((f) => f.startsWith("Nunito"))) {
      failed = true;
    }
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
process.exit(failed ? 1 : 0);

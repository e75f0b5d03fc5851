import { describe, expect, it } from "vitest";
import { normalizePronoteUrl } from "./url";

const DOMAIN = "index-education.net";

describe("normalizePronoteUrl", () => {
  it.each([
    ["0123456A", `https://0123456A.${DOMAIN}/pronote/`],
    ["  0123-456 a ", `https://0123456a.${DOMAIN}/pronote/`],
    ["---", "---"],
    ["https://0123456a.index-education.net/pronote/eleve.html?login=true#x", "https://0123456a.index-education.net/pronote/"],
    ["https://0123456a.index-education.net/pronote/mobile.professeur.html", "https://0123456a.index-education.net/pronote/"],
    ["HTTPS://demo.example.fr/PRONOTE/Mobile.Parent.HTML/", "HTTPS://demo.example.fr/PRONOTE/"],
    ["https://demo.example.fr/pronote/viescolaire.html", "https://demo.example.fr/pronote/"],
    ["https://demo.example.fr/pronote", "https://demo.example.fr/pronote/"],
    ["https://demo.example.fr/ecole", "https://demo.example.fr/ecole/pronote/"],
    ["https://demo.example.fr", "https://demo.example.fr/pronote/"],
    ["demo.example.fr/pronote/professeur.html", "demo.example.fr/pronote/"],
    ["http://127.0.0.1:4300/pronote/mobile.professeur.html", "http://127.0.0.1:4300/pronote/"],
    ["https://demo.example.fr/pronote/autre.html", "https://demo.example.fr/pronote/autre.html/"],
  ])("%s", (input, expected) => {
    expect(normalizePronoteUrl(input, DOMAIN)).toBe(expected);
  });
});

import { describe, expect, it } from "vitest";
import { parseSpokenCode } from "./spokenCode";

describe("parseSpokenCode", () => {
  it.each([
    ["un deux trois quatre", "1234", true],
    ["1 2 3 4", "1234", true],
    ["1234", "1234", true],
    ["euh, un, deux... trois quatre", "1234", true],
    // Words and digits mixed, capitals, the article "une", a filler between.
    ["Un 2, ben trois 4.", "1234", true],
    ["une deux heu 34", "1234", true],
    // Both spellings of zero, and "é" in its decomposed form as some recognisers give it.
    ["zéro zero 0 neuf", "0009", true],
    ["ze\u0301ro cinq six sept", "0567", true],
    ["huit-neuf (sept) ! six ?", "8976", true],
    // Numbers above nine are not in the table: only "quatre" of "trente-quatre" counts.
    ["douze trente-quatre", "4", false],
    ["12345", "12345", false],
    ["un deux trois", "123", false],
    ["le code est cinq cinq cinq cinq cinq", "55555", false],
    ["", "", false],
    ["   euh   ", "", false],
  ])("%j gives %j", (transcript, digits, valid) => {
    expect(parseSpokenCode(transcript)).toEqual({ digits, valid });
  });
});

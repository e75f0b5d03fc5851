import { describe, expect, it } from "vitest";
import { composeDescription, decomposeDescription, newHomeworkDescription, parseInert, withoutStyleAttributes } from "./diaryText";

const DIV = '<div style="font-family: Arial; font-size: 13px;">';

describe("diary text convention", () => {
  it.each([
    ["title and two lines", "Fractions", "Exercices 1 et 2\nCorrection", DIV + "<b>Fractions</b><br>Exercices 1 et 2<br>Correction</div>"],
    ["no title", "", "ligne 1\nligne 2", DIV + "ligne 1<br>ligne 2</div>"],
    ["a title with <", "a < b", "", DIV + "<b>a &lt; b</b><br></div>"],
    ["text that looks like markup", "", "<script>x</script> & &lt;", DIV + "&lt;script>x&lt;/script> &amp; &amp;lt;</div>"],
    ["Windows line breaks", "", "a\r\nb", DIV + "a<br>b</div>"],
  ])("composes %s, and reads it back", (_, title, body, html) => {
    expect(composeDescription(title, body)).toBe(html);
    expect(decomposeDescription(html)).toEqual({ title, body: body.replace(/\r\n/g, "\n") });
  });

  it.each([
    ["Pronote's own paragraphs", "<p>Première partie</p><p>Suite</p>", { title: "", body: "Première partieSuite" }],
    ["Pronote's br in any case", "<div>un<BR/>deux<br />trois</div>", { title: "", body: "un\ndeux\ntrois" }],
    ["a bold heading without the line break", "<div><b>Titre</b>  texte</div>", { title: "Titre", body: "texte" }],
    ["bold text that is not first", "<div>Voir <b>ceci</b></div>", { title: "", body: "Voir ceci" }],
    ["an empty description", "", { title: "", body: "" }],
    ["plain text", "juste du texte", { title: "", body: "juste du texte" }],
  ])("reads %s", (_, html, expected) => {
    expect(decomposeDescription(html)).toEqual(expected);
  });

  it("reads a hostile description without running it", () => {
    (window as { __ran?: boolean }).__ran = undefined;
    const { body } = decomposeDescription('<div><img src="data:," onerror="window.__ran=true">x</div>');
    expect(body).toBe("x");
    expect((window as { __ran?: boolean }).__ran).toBeUndefined();
  });
});

describe("new homework description", () => {
  it.each([
    ["Lire le chapitre 3\nFaire l'exercice 4", "<div>Lire le chapitre 3<br>Faire l'exercice 4</div>"],
    ["a<br>b<BR/>c", "<div>a<br>b<br>c</div>"],
    ["x < y & z", "<div>x &lt; y &amp; z</div>"],
  ])("%j", (text, html) => {
    expect(newHomeworkDescription(text)).toBe(html);
  });
});

describe("inline styles", () => {
  it("are dropped before Pronote's HTML is parsed (the page's policy refuses them)", () => {
    const html = '<div style="font-family: Arial;"><b style = "color:red">Titre</b><br>Texte</div>';
    expect(withoutStyleAttributes(html)).toBe("<div><b>Titre</b><br>Texte</div>");
    expect(parseInert(html).querySelector("[style]")).toBeNull();
  });
});

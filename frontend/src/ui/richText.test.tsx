import { afterEach, describe, expect, it } from "vitest";
import { render, settle, type Rendered } from "../core/testing/render";
import { RichText, sanitizeRichText } from "./richText";

declare global {
  interface Window {
    __ran?: string[];
  }
}

let view: Rendered | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
  delete window.__ran;
});

describe("rich-text display filter", () => {
  it.each([
    ["keeps formatting", "<p><b>Titre</b><br>texte <i>ici</i></p>", "<p><b>Titre</b><br>texte <i>ici</i></p>"],
    ["drops style attributes", '<div style="font-family: Arial;">Cours</div>', "<div>Cours</div>"],
    ["drops STYLE written in capitals", '<span STYLE="color:red">x</span>', "<span>x</span>"],
    ["keeps a link's href and target", '<a href="https://exemple.fr/doc" target="_blank">doc</a>', '<a href="https://exemple.fr/doc" target="_blank">doc</a>'],
    ["drops a script element", "<p>a</p><script>window.__ran=['script']</script>", "<p>a</p>"],
    ["drops an onclick handler", "<p onclick=\"window.__ran=['click']\">a</p>", "<p>a</p>"],
    ["drops an onerror handler", "<img src=\"x\" onerror=\"window.__ran=['img']\">", '<img src="x">'],
    ["drops a javascript: link", "<a href=\"javascript:window.__ran=['link']\">lien</a>", "<a>lien</a>"],
    ["drops a JaVaScRiPt: link with blanks", "<a href=\" JaVaScRiPt:alert(1)\">lien</a>", "<a>lien</a>"],
    ["drops SVG with its script", "<svg onload=\"window.__ran=['svg']\"><script>alert(1)</script></svg>ok", "ok"],
    ["drops a style element", "<style>body{display:none}</style><p>a</p>", "<p>a</p>"],
    ["drops an iframe", '<iframe src="https://exemple.fr"></iframe><p>a</p>', "<p>a</p>"],
    ["drops a form and its inputs", '<form action="https://x"><input name="p"></form>a', "a"],
    ["drops attributes outside the list", '<p class="x" id="y" data-a="1">a</p>', "<p>a</p>"],
    ["keeps table spans", '<table><tbody><tr><td colspan="2">a</td></tr></tbody></table>', '<table><tbody><tr><td colspan="2">a</td></tr></tbody></table>'],
  ])("%s", (_, html, expected) => {
    expect(sanitizeRichText(html)).toBe(expected);
  });

  it("runs nothing once drawn in the page", async () => {
    const hostile = [
      "<script>window.__ran=['script']</script>",
      "<img src=\"data:,\" onerror=\"window.__ran=['img']\">",
      "<svg><animate onbegin=\"window.__ran=['svg']\" attributeName=\"x\" dur=\"1s\"/></svg>",
      "<a id=\"l\" href=\"javascript:window.__ran=['link']\">lien</a>",
      "<details open ontoggle=\"window.__ran=['toggle']\">x</details>",
    ].join("");
    view = render(<RichText html={hostile} />);
    await settle();
    view.container.querySelector("a")?.click();
    await settle();
    expect(window.__ran).toBeUndefined();
    expect(view.container.querySelector("script, svg, [onerror], [ontoggle]")).toBeNull();
  });
});

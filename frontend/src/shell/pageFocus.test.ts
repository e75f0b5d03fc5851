import { afterEach, describe, expect, it } from "vitest";
import { focusMainContent } from "./pageFocus";

afterEach(() => {
  document.body.innerHTML = "";
});

describe("focus on a newly shown page", () => {
  it.each([
    { case: "nothing focused", focusField: false, lands: "H1" },
    { case: "a field the teacher opened in the page", focusField: true, lands: "INPUT" },
  ])("$case → $lands", ({ focusField, lands }) => {
    document.body.innerHTML = '<nav><a href="/x">x</a></nav><main id="main-content"><h1>Notes</h1><input aria-label="Note"></main>';
    if (focusField) document.querySelector("input")!.focus();
    focusMainContent();
    expect(document.activeElement?.tagName).toBe(lands);
  });

  it("leaves the navigation link that was used for the page's heading", () => {
    document.body.innerHTML = '<nav><a href="/x">x</a></nav><main id="main-content"><h1>Notes</h1></main>';
    document.querySelector("a")!.focus();
    focusMainContent();
    expect(document.activeElement?.textContent).toBe("Notes");
  });
});

import { describe, expect, it } from "vitest";
import { widthStep } from "./widths";

describe("window-width steps", () => {
  it.each([
    [320, "xs"],
    [639, "xs"],
    [640, "sm"],
    [767, "sm"],
    [768, "md"],
    [1279, "md"],
    [1280, "xl"],
  ])("%i px → %s", (width, step) => {
    expect(widthStep(width)).toBe(step);
  });
});

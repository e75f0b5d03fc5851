/**
 * Window-width steps shared by every screen: small from 640 px, medium from 768 px (side
 * navigation instead of the bottom bar), extra-large from 1 280 px. The same as the style
 * sheet's sm, md and xl prefixes; use this hook only where the layout needs it in code.
 */
import { useSyncExternalStore } from "react";

export const WIDTH_STEPS = { sm: 640, md: 768, xl: 1280 } as const;
export type WidthStep = "xs" | keyof typeof WIDTH_STEPS;

export function widthStep(width: number): WidthStep {
  if (width >= WIDTH_STEPS.xl) return "xl";
  if (width >= WIDTH_STEPS.md) return "md";
  if (width >= WIDTH_STEPS.sm) return "sm";
  return "xs";
}

const subscribe = (onChange: () => void) => {
  window.addEventListener("resize", onChange);
  return () => window.removeEventListener("resize", onChange);
};

/** The current step, updated when the window is resized. */
export function useWidthStep(): WidthStep {
  return useSyncExternalStore(subscribe, () => widthStep(window.innerWidth), () => "md");
}

/** True from the given step on: useAtLeast("md") for the wide layout. */
export function useAtLeast(step: keyof typeof WIDTH_STEPS): boolean {
  return useSyncExternalStore(
    subscribe,
    () => window.innerWidth >= WIDTH_STEPS[step],
    () => false,
  );
}

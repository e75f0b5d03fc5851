import { useLayoutEffect } from "react";
import { detectPlatform } from "./core/platform";
import { AppShell } from "./shell/AppShell";

export default function App() {
  // Before the first paint, so desktop text never flashes at the heavier weights.
  useLayoutEffect(() => {
    document.documentElement.setAttribute("data-platform", detectPlatform());
  }, []);

  return <AppShell />;
}

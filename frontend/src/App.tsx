import { useLayoutEffect } from "react";
import { BrowserRouter, Navigate, Route, Routes } from "react-router-dom";
import { detectPlatform } from "./core/platform";
import WelcomeScreen from "./screens/WelcomeScreen";

export default function App() {
  // Before the first paint, so desktop text never flashes at the heavier weights.
  useLayoutEffect(() => {
    document.documentElement.setAttribute("data-platform", detectPlatform());
  }, []);

  return (
    <BrowserRouter>
      <Routes>
        <Route path="/" element={<WelcomeScreen />} />
        <Route path="*" element={<Navigate to="/" replace />} />
      </Routes>
    </BrowserRouter>
  );
}

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <main>Kavel — Client Pronote léger pour les enseignants</main>
  </StrictMode>,
);

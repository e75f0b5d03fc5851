import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
import { installRandomUuidFallback } from "./core/uuid";
import App from "./App";

installRandomUuidFallback();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

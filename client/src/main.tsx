import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { readSessionEarly } from "./core/session";
import "./shell/app.css";

// The secret store is asked while React draws its first screen.
readSessionEarly();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { readAheadForStart } from "./core/localStore";
import { readSessionEarly } from "./core/session";
import { readLocal, storageKeys } from "./core/webStorage";
import "./shell/app.css";

// The secret store is asked, and the last sign-in's records read, while React draws its first screen.
readSessionEarly();
readAheadForStart(readLocal(storageKeys.loginHost) ?? "", readLocal(storageKeys.loginUsername) ?? "");

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

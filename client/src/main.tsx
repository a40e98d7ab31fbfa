import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { readAheadForStart } from "./core/localStore";
import { readSessionEarly } from "./core/session";
import { readLocal, storageKeys } from "./core/webStorage";
import "./shell/app.css";

/** How long the first screen waits for the stored session and the kept records before it is drawn without them. */
const startWaitMs = 300;

// The secret store is asked, and the last sign-in's records read, before React draws.
const early = Promise.all([
  readSessionEarly(),
  readAheadForStart(readLocal(storageKeys.loginHost) ?? "", readLocal(storageKeys.loginUsername) ?? ""),
]).catch(() => undefined);

const root = document.getElementById("root");
if (root) {
  await Promise.race([early, new Promise((resolve) => setTimeout(resolve, startWaitMs))]);
  const reactRoot = createRoot(root);
  // Drawn in one task: with the answers in, the session, the kept configuration
  // and the cart they bring render before the first paint, so the cashier
  // screen is the first thing drawn (rendered as a task, the waiting card was
  // painted first and the counter rendered behind that paint).
  flushSync(() =>
    reactRoot.render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  );
}

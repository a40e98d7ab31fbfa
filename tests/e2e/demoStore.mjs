// Starts the demo store on a free port with a fresh data folder.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const root = new URL("../..", import.meta.url).pathname;

/** Resolves with the store's printed settings (store, ca, user, password, app-secret, admin-token) and stop(). */
export async function startDemoStore() {
  const data = mkdtempSync(join(tmpdir(), "sarivo-e2e-store-"));
  const store = spawn(join(root, "build/bin/sarivo-demo-store"), ["--port", "0", "--data", data], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const info = {};
  for await (const line of createInterface({ input: store.stdout })) {
    if (line === "ready") break;
    info[line.slice(0, line.indexOf(" "))] = line.slice(line.indexOf(" ") + 1);
  }
  if (!info.store) throw new Error("the demo store did not start");
  return {
    info,
    stop() {
      store.kill();
      rmSync(data, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

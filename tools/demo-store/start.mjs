// Starts the demo store on a free port with a fresh data folder: the one
// starter of the client's integration tests and the end-to-end tests.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const root = new URL("../..", import.meta.url).pathname;
export const storeBinary = process.env.SARIVO_DEMO_STORE ?? join(root, "build/bin/sarivo-demo-store");

/** One HTTPS POST to the store, trusting its own CA. */
function post(info, path, body, headers) {
  const ca = readFileSync(info.ca);
  return new Promise((resolve, reject) => {
    const req = request(`${info.store}${path}`, { method: "POST", ca, headers, timeout: 10000 }, (res) => {
      let text = "";
      res.on("data", (d) => (text += d));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, body: text }));
    });
    req.on("timeout", () => req.destroy(new Error(`${path}: no answer`)));
    req.on("error", reject);
    req.end(body);
  });
}

/** Runs the store on `port` (0: a free one) over `data`; what it printed at start, and the process. */
async function runStore(binary, port, data, extra) {
  const store = spawn(binary, ["--port", String(port), "--data", data, ...extra], { stdio: ["ignore", "pipe", "inherit"] });
  const info = {};
  for await (const line of createInterface({ input: store.stdout })) {
    if (line === "ready") break;
    info[line.slice(0, line.indexOf(" "))] = line.slice(line.indexOf(" ") + 1);
  }
  if (!info.store) throw new Error("the demo store did not start");
  return { store, info };
}

/** `binary` for callers whose module URLs are not file paths (Vitest serves this file under /@fs/). */
export async function startDemoStore({ binary = storeBinary, products = 0 } = {}) {
  const data = mkdtempSync(join(tmpdir(), "sarivo-store-"));
  const extra = products > 0 ? ["--products", String(products)] : [];
  const first = await runStore(binary, 0, data, extra);
  let store = first.store;
  const info = first.info;
  // Kept for restarts: the app's stored store address stays valid.
  const port = Number(new URL(info.store).port);
  const control = (path, record) =>
    post(info, path, JSON.stringify(record), { "X-Admin-Token": info["admin-token"], "Content-Type": "application/json" });
  return {
    info,
    /** The store's folder: its CA, server certificate and key are there too. */
    data,
    post: (path, body, headers = {}) => post(info, path, body, headers),
    /** Slow answers, failing statuses, a dropped answer, the access-token lifetime. */
    faults: (record) => control("/__control/faults", record),
    /** A bank mutation the store will find when a transfer is checked. */
    mutation: (record) => control("/__control/mutations", record),
    /** How many sales, payments, open orders, customers, expenses and registers the shop holds; access tokens renewed. */
    async counts() {
      return JSON.parse((await control("/__control/counts", {})).body);
    },
    /** Ends the store process (as an outage would) and keeps its data. */
    async halt() {
      if (store.exitCode !== null || store.signalCode !== null) return;
      const ended = new Promise((resolve) => store.once("exit", resolve));
      store.kill("SIGKILL");
      await ended;
    },
    /** Starts the store again on the same port and data; the admin token is new. */
    async resume() {
      const next = await runStore(binary, port, data, []);
      store = next.store;
      Object.assign(info, next.info);
    },
    stop() {
      store.kill();
      rmSync(data, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

// Minimal W3C WebDriver client for WebKitGTK's driver, driving the real app.
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";

const root = new URL("../..", import.meta.url).pathname;
export const appBinary = process.env.SARIVO_POS_BIN ?? `${root}build/bin/sarivo-pos`;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) {
    const error = new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    error.webdriver = json.value;
    throw error;
  }
  return json.value;
}

/**
 * Starts WebKitWebDriver (the caller provides the display) and one session of
 * the app. `env` is the app's environment (XDG folders of the test); `binary`
 * another copy of the app (a portable build, say).
 */
export async function startApp({ env = {}, args = [], binary = appBinary } = {}) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let driverErr = "";
  driver.stderr.on("data", (d) => (driverErr += d));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      await request(base, "GET", "/status");
      break;
    } catch (error) {
      if (i > 100) throw new Error(`WebKitWebDriver did not start: ${driverErr || error}`);
      await sleep(100);
    }
  }
  const session = await request(base, "POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
      },
    },
  });
  const id = session.sessionId;
  const call = (method, path, body) => request(base, method, `/session/${id}${path}`, body);
  return {
    /** Runs `script` in the page; its last argument is the callback to call with the result. */
    executeAsync: (script, args = []) => call("POST", "/execute/async", { script, args }),
    execute: (script, args = []) => call("POST", "/execute/sync", { script, args }),
    url: () => call("GET", "/url"),
    navigate: (url) => call("POST", "/url", { url }),
    setTimeouts: (t) => call("POST", "/timeouts", t),
    screenshot: () => call("GET", "/screenshot"),
    /** The first element matching a CSS selector, or null. */
    async find(css) {
      try {
        const found = await call("POST", "/element", { using: "css selector", value: css });
        return Object.values(found)[0];
      } catch (error) {
        if (error.webdriver?.error === "no such element") return null;
        throw error;
      }
    },
    click: (element) => call("POST", `/element/${element}/click`, {}),
    type: (element, text) => call("POST", `/element/${element}/value`, { text }),
    clear: (element) => call("POST", `/element/${element}/clear`, {}),
    /** The focused element. */
    active: async () => Object.values(await call("GET", "/element/active"))[0],
    /** The app's process id (the driver's child). */
    pid: () => children(driver.pid)[0],
    /** The app and every process below it (WebKit's web and network processes). */
    processes: () => children(driver.pid).flatMap((pid) => [pid, ...descendants(pid)]),
    /** Kills the app with SIGKILL (a crash: nothing of it runs after), then its driver. */
    async crash() {
      const tree = descendants(driver.pid);
      for (const pid of children(driver.pid)) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // gone already
        }
      }
      const exited = new Promise((resolve) => driver.once("exit", resolve));
      driver.kill();
      await Promise.race([exited, sleep(5000)]);
      await gone(tree);
    },
    async quit() {
      // The web and network processes still write caches after the app has
      // gone; the caller may remove the folders only once all of them are gone.
      const tree = descendants(driver.pid);
      try {
        await request(base, "DELETE", `/session/${id}`);
      } finally {
        // Wait for the driver (and the app it closed) to be gone before the
        // caller removes the app's folders.
        const exited = new Promise((resolve) => driver.once("exit", resolve));
        driver.kill();
        await Promise.race([exited, sleep(5000)]);
        await gone(tree);
      }
    },
  };
}

/** Whether a process still runs (a zombie waiting for its parent counts as gone). */
function running(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

/** Every process below `pid` (the app, and WebKit's web and network processes below it). */
function descendants(pid) {
  const out = [];
  for (const child of children(pid)) out.push(child, ...descendants(child));
  return out;
}

/** Waits until none of `pids` runs, so that their folders can be removed. */
async function gone(pids, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (pids.some(running) && Date.now() < end) await sleep(50);
}

/** The processes whose parent is `pid`. */
function children(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The command name may hold spaces and parentheses: the fields start after the last ")".
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parents.set(Number(entry), ppid);
    } catch {
      // exited meanwhile
    }
  }
  return [...parents].filter(([, ppid]) => ppid === pid).map(([child]) => child);
}

/** Evaluates `invoke(command, args)` in the page; returns {ok, value} or {ok:false, error, type}. */
export function bridgeCall(app, command, args) {
  return app.executeAsync(
    `const [command, args, done] = arguments;
     window.__sarivoHost.invoke(command, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: typeof error === "string" ? error : String(error), type: typeof error }));`,
    [command, args],
  );
}

/** Polls `probe` until it returns a truthy value or the time runs out. */
export async function waitFor(probe, what, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

import { it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appBinary } from "./webdriver.mjs";

it("a second start hands over to the running instance and ends, leaving one process", () => {
  const home = mkdtempSync(join(tmpdir(), "sarivo-single-"));
  try {
    // A session of its own, with its own runtime folder. Sharing the outer one, the secret
    // service that the desktop portal starts found the outer keyring and hung, the portal
    // with it; the first instance waited for the portal inside GTK's start-up until D-Bus
    // gave up (25 s), and the second start timed out meanwhile (one run in three).
    const runtime = join(home, "run");
    mkdirSync(runtime, { mode: 0o700 });
    const env = {
      ...process.env,
      XDG_RUNTIME_DIR: runtime,
      XDG_CONFIG_HOME: join(home, "c"),
      XDG_DATA_HOME: join(home, "d"),
      XDG_CACHE_HOME: join(home, "k"),
    };
    delete env.DBUS_SESSION_BUS_ADDRESS;
    delete env.GNOME_KEYRING_CONTROL;
    const script = new URL("./single-instance.sh", import.meta.url).pathname;
    const run = spawnSync("dbus-run-session", ["--", "bash", script, appBinary], { env, encoding: "utf8", timeout: 90000 });
    assert.equal(run.status, 0, `${run.stdout}\n${run.stderr}`);
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});

it("a start-up failure ends the process with the fatal message", () => {
  const home = mkdtempSync(join(tmpdir(), "sarivo-fatal-"));
  try {
    // The user's applications folder cannot be created: scheme registration fails.
    const env = { ...process.env, XDG_CONFIG_HOME: join(home, "c"), XDG_CACHE_HOME: join(home, "k"), XDG_DATA_HOME: "/dev/null/data" };
    const run = spawnSync(appBinary, [], { env, encoding: "utf8", timeout: 60000 });
    assert.equal(run.status, 1);
    assert.match(run.stderr, /^gagal menjalankan Sarivo POS Desktop: cannot create \/dev\/null\/data\/applications/m);
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});

// Runs one scenario script (NAME.scenario.mjs) in a process of its own, in a
// private D-Bus session with a fresh keyring and its own XDG folders
// (host/tests/with_keyring.sh); its output is shown when it fails.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";

const root = new URL("../..", import.meta.url).pathname;

export function runScenario(name, timeout = 240000) {
  const env = { ...process.env };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const run = spawnSync(`${root}host/tests/with_keyring.sh`, ["node", `${root}tests/e2e/${name}.scenario.mjs`], {
    env,
    encoding: "utf8",
    timeout,
  });
  assert.equal(run.status, 0, `${run.stdout}\n${run.stderr}`);
}

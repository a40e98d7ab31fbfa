import { it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";

it("a portable build installs a signed update from its manifest and restarts into it", () => {
  const root = new URL("../..", import.meta.url).pathname;
  const env = { ...process.env };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const run = spawnSync(`${root}host/tests/with_keyring.sh`, ["node", `${root}tests/e2e/update.scenario.mjs`], {
    env,
    encoding: "utf8",
    timeout: 240000,
  });
  assert.equal(run.status, 0, `${run.stdout}\n${run.stderr}`);
});

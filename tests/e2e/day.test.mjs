import { it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";

it("a cashier's whole day: sales, a crash, held and credit sales, collection, expense, register close", () => {
  const root = new URL("../..", import.meta.url).pathname;
  const env = { ...process.env };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const run = spawnSync(`${root}host/tests/with_keyring.sh`, ["node", `${root}tests/e2e/day.scenario.mjs`], {
    env,
    encoding: "utf8",
    timeout: 300000,
  });
  assert.equal(run.status, 0, `${run.stdout}\n${run.stderr}`);
});

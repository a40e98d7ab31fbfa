// The client's map of host commands against the host's own table.
import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { hostCommandArgs } from "./host";
import { cmdAvailable, cmdBinary } from "./testing/cmdBridge";

describe.skipIf(!cmdAvailable)("host command table", () => {
  it("has exactly the client's commands, each with the client's argument keys", () => {
    const table = JSON.parse(execFileSync(cmdBinary, ["--list"], { encoding: "utf8" })) as {
      name: string;
      args: { key: string }[];
    }[];
    const host = Object.fromEntries(table.map((c) => [c.name, c.args.map((a) => a.key).sort()]));
    const client = Object.fromEntries(Object.entries(hostCommandArgs).map(([name, keys]) => [name, [...keys].sort()]));
    expect(host).toEqual(client);
  });
});

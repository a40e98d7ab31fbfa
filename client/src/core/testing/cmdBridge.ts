// A host bridge that runs each command in the real headless runner
// (sarivo-pos-cmd), so that client code meets the real host commands: real
// SQLite, real HTTPS. Secrets stay in memory (no secret service in tests).
import { execFile } from "node:child_process";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { HostBridge } from "../host";

export const cmdBinary = process.env.SARIVO_POS_CMD ?? resolve(__dirname, "../../../../build/bin/sarivo-pos-cmd");
export const cmdAvailable = existsSync(cmdBinary);

// The window's bridge rejects with an Error named HostFailure, its message the host's text and its kind beside it.
function bridgeRejection(stderr: string): Error {
  const { kind, text } = JSON.parse(stderr) as { kind: string; text: string };
  return Object.assign(new Error(text), { name: "HostFailure", kind });
}

export function installCmdHost(env: Record<string, string> = {}) {
  const configHome = mkdtempSync(join(tmpdir(), "sarivo-client-"));
  const secrets = new Map<string, string>();
  const calls: { command: string; args: unknown }[] = [];
  const bridge: HostBridge = {
    invoke(command, args) {
      calls.push({ command, args });
      const a = (args ?? {}) as Record<string, string>;
      if (command === "secure_get") return Promise.resolve(secrets.get(a.account ?? "") ?? null);
      if (command === "secure_set") {
        secrets.set(a.account ?? "", a.value ?? "");
        return Promise.resolve(null);
      }
      if (command === "secure_delete") {
        secrets.delete(a.account ?? "");
        return Promise.resolve(null);
      }
      return new Promise((resolvePromise, reject) => {
        execFile(
          cmdBinary,
          ["--failure-json", command, JSON.stringify(args ?? {})],
          { env: { ...process.env, XDG_CONFIG_HOME: configHome, ...env }, maxBuffer: 64 << 20 },
          (error, stdout, stderr) => {
            if (!error) resolvePromise(JSON.parse(stdout) as unknown);
            else if (error.code === 1) reject(bridgeRejection(stderr));
            else reject(new Error(`${command} refused: ${stderr}`));
          },
        );
      });
    },
    listen: () => () => undefined,
  };
  window.__sarivoHost = bridge;
  return { calls, configHome };
}

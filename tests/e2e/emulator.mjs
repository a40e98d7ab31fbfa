// The ESC/POS emulator on 127.0.0.1:9100 for a scenario: its job summaries
// as they arrive, and its printed pictures kept with the screenshots.
import { spawn } from "node:child_process";
import { cpSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const root = new URL("../..", import.meta.url).pathname;
export const emulatorPrinter = "ESC/POS Emulator (127.0.0.1:9100)";

export async function startEmulator(scenario) {
  const dir = mkdtempSync(join(tmpdir(), "sarivo-jobs-"));
  const child = spawn(`${root}build/bin/sarivo-escpos-emulator`, ["--port", "9100", "--out", dir], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const jobs = [];
  await new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`the emulator ended (${code})`)));
    createInterface({ input: child.stdout }).on("line", (line) => {
      if (line.startsWith("listening")) resolve();
      else if (line.startsWith("job-")) jobs.push(line);
    });
  });
  return {
    /** One summary line per job, in order. */
    jobs,
    stop() {
      child.kill();
      const kept = join(root, "build/e2e-artifacts", scenario, "jobs");
      mkdirSync(kept, { recursive: true });
      cpSync(dir, kept, { recursive: true });
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Receipt printing speed on this machine, warm and cold, for 20 and 100 lines
// at 80 mm: the host's render (layout, snapshot, grey PNG), the print command
// (PNG decode, raster, send to the ESC/POS emulator), the bridge's own round
// trip as reference, and the host's peak resident memory.
// Run: xvfb-run -a node tests/e2e/receipt.bench.mjs [runs]
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { createRequire } from "node:module";
import { bridgeCall, startApp } from "./webdriver.mjs";

const root = new URL("../..", import.meta.url).pathname;
const runs = Number(process.argv[2] ?? 9);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The client's own layout code, bundled for node by the client's bundler.
const { build } = createRequire(join(root, "client/package.json"))("rolldown");
const out = join(mkdtempSync(join(tmpdir(), "sarivo-bench-")), "layout.mjs");
await build({
  input: join(root, "client/src/receipts/layout.ts"),
  output: { file: out, format: "esm" },
  // The client's build settings (Vite's import.meta.env) are not set outside it: the defaults hold.
  transform: { define: { "import.meta.env": "{}" } },
  logLevel: "silent",
});
const { receiptFromPrintData, saleReceiptLayout } = await import(out);
const base = JSON.parse(readFileSync(join(root, "tests/golden/receipt-print-data.json"), "utf8"));
const withLines = (n) => ({
  ...base,
  rows: Array.from({ length: n }, (_, i) => ({ ...base.rows[i % 2], id: i + 1, product_name: `${base.rows[i % 2].product_name} #${i + 1}` })),
});

const jobs = mkdtempSync(join(tmpdir(), "sarivo-bench-jobs-"));
const emulator = spawn(`${root}build/bin/sarivo-escpos-emulator`, ["--port", "9100", "--out", jobs], { stdio: ["ignore", "pipe", "inherit"] });
await new Promise((resolve) => createInterface({ input: emulator.stdout }).on("line", (l) => l.startsWith("listening") && resolve()));
const home = mkdtempSync(join(tmpdir(), "sarivo-bench-home-"));
const app = await startApp({ env: { XDG_CONFIG_HOME: join(home, "c"), XDG_DATA_HOME: join(home, "d"), XDG_CACHE_HOME: join(home, "x") } });
await app.setTimeouts({ script: 60000 });
const timed = async (command, args) => {
  const start = performance.now();
  const answer = await bridgeCall(app, command, args);
  if (!answer.ok) throw new Error(`${command}: ${answer.error}`);
  return { ms: performance.now() - start, value: answer.value };
};

try {
  const bridge = [];
  for (let i = 0; i < runs; i++) bridge.push((await timed("app_version", {})).ms);
  console.log(`bridge round trip (app_version)                  median ${median(bridge).toFixed(1)} ms`);
  for (const lines of [20, 100]) {
    const html = saleReceiptLayout(receiptFromPrintData(withLines(lines), null, "80"));
    const render = [];
    const print = [];
    let bytes = 0;
    for (let i = 0; i < runs + 1; i++) {
      const picture = await timed("render_receipt_picture", { html, width: 640 });
      const sent = await timed("print_receipt_image", { printer: "ESC/POS Emulator (127.0.0.1:9100)", dataBase64: picture.value });
      bytes = picture.value.length;
      if (i === 0) {
        console.log(`${lines} lines, 80 mm, first (cold): render+PNG ${picture.ms.toFixed(0)} ms, print ${sent.ms.toFixed(0)} ms`);
        continue;
      }
      render.push(picture.ms);
      print.push(sent.ms);
    }
    console.log(
      `${lines} lines, 80 mm, warm: render+PNG median ${median(render).toFixed(0)} ms, decode+raster+send median ${median(print).toFixed(0)} ms, ` +
        `total ${(median(render) + median(print)).toFixed(0)} ms (PNG ${Math.round((bytes * 3) / 4 / 1024)} KiB)`,
    );
  }
  const status = readFileSync(`/proc/${app.pid()}/status`, "utf8");
  console.log(`host peak resident after the 100-line receipts: ${/VmHWM:\s+(\d+ kB)/.exec(status)?.[1]}`);
  console.log("(no JS HTML-to-canvas library is installed in the client, so no in-page renderer is measured beside it)");
} finally {
  await app.quit();
  emulator.kill();
  rmSync(jobs, { recursive: true, force: true });
  rmSync(home, { recursive: true, force: true });
}

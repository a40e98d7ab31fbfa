// Receipt printing speed on this machine, warm and cold, for 20 and 100 lines
// at 80 mm: the host's render (layout, snapshot, grey PNG) and the print
// command (PNG decode, raster, send to the ESC/POS emulator), both timed in the
// page as the client calls them after a sale; the bridge's own round trip as
// reference, and the host's peak resident memory.
// The first receipt comes at the earliest a first sale could be paid: once the
// cashier screen could show (the page's first screen) plus a sign-in's and a
// scan's worth of a cashier's keys (FIRST_SALE_MS, 1,500 ms by default).
// Run: scripts/with-display node tests/e2e/receipt.bench.mjs [runs]
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as sleep } from "node:timers/promises";
import { printInPage, receiptLayout } from "./receipt-html.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const root = new URL("../..", import.meta.url).pathname;
const runs = Number(process.argv[2] ?? 9);
const firstSaleMs = Number(process.env.FIRST_SALE_MS ?? 1500);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const layout = await receiptLayout();

const jobs = mkdtempSync(join(tmpdir(), "sarivo-bench-jobs-"));
const home = mkdtempSync(join(tmpdir(), "sarivo-bench-home-"));
const emulator = spawn(`${root}build/bin/sarivo-escpos-emulator`, ["--port", "9100", "--out", jobs], { stdio: ["ignore", "pipe", "inherit"] });
const printer = "ESC/POS Emulator (127.0.0.1:9100)";
let app;
const print = async (html) => {
  const answer = await app.executeAsync(printInPage, [html, 640, printer]);
  if (answer.error) throw new Error(answer.error);
  return answer;
};

try {
  await new Promise((resolve, reject) => {
    emulator.once("exit", (code) => reject(new Error(`the ESC/POS emulator stopped (${code})`)));
    createInterface({ input: emulator.stdout }).on("line", (l) => l.startsWith("listening") && resolve());
  });
  app = await startApp({ env: { XDG_CONFIG_HOME: join(home, "c"), XDG_DATA_HOME: join(home, "d"), XDG_CACHE_HOME: join(home, "x") } });
  await app.setTimeouts({ script: 60000 });
  await waitFor(() => app.execute(`return !!document.querySelector("#root > *");`), "the first screen", 30000);
  await sleep(firstSaleMs);
  const first = await print(layout(100));
  console.log(
    `first receipt, 100 lines, ${firstSaleMs} ms after the first screen: render+PNG ${first.render.toFixed(0)} ms, ` +
      `decode+raster+send ${first.print.toFixed(0)} ms, total ${(first.render + first.print).toFixed(0)} ms`,
  );
  const bridge = await app.executeAsync(`const [n, done] = arguments; const times = [];
    (async () => { for (let i = 0; i < n; i++) { const s = performance.now(); await window.__sarivoHost.invoke("app_version", {}); times.push(performance.now() - s); } done(times); })();`, [Math.max(runs, 5)]);
  console.log(`bridge round trip (app_version), in the page      median ${median(bridge).toFixed(2)} ms`);
  for (const lines of [20, 100]) {
    const html = layout(lines);
    const render = [];
    const sent = [];
    let base64 = 0;
    for (let i = 0; i < runs; i++) {
      const one = await print(html);
      render.push(one.render);
      sent.push(one.print);
      base64 = one.base64;
    }
    console.log(
      `${lines} lines, 80 mm, warm: render+PNG median ${median(render).toFixed(0)} ms, decode+raster+send median ${median(sent).toFixed(0)} ms, ` +
        `total ${(median(render) + median(sent)).toFixed(0)} ms (PNG ${Math.round((base64 * 3) / 4 / 1024)} KiB)`,
    );
  }
  const status = readFileSync(`/proc/${app.pid()}/status`, "utf8");
  console.log(`host peak resident after the 100-line receipts: ${/VmHWM:\s+(\d+ kB)/.exec(status)?.[1]}`);
} finally {
  await app?.quit().catch(() => undefined);
  emulator.kill();
  rmSync(jobs, { recursive: true, force: true });
  rmSync(home, { recursive: true, force: true });
}

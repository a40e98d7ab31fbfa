// The app's memory: proportional set size (Pss from /proc/PID/smaps_rollup,
// so pages shared between the app's processes count once in all) of the host
// and of every process below it (WebKit's web and network processes), with a
// catalog of PRODUCTS products, the catalog open, after RECEIPTS receipts
// printed to the ESC/POS emulator. Also the host alone, and each process.
// Run inside a private secret service:
//   host/tests/with_keyring.sh node tests/e2e/memory.bench.mjs [PRODUCTS] [RECEIPTS]
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as sleep } from "node:timers/promises";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { printInPage, receiptLayout } from "./receipt-html.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const root = new URL("../..", import.meta.url).pathname;
const products = Number(process.argv[2] ?? 20000);
const receipts = Number(process.argv[3] ?? 50);
const layout = await receiptLayout();
const demo = await startDemoStore({ products });
const info = demo.info;

/** kB of a field of a process's smaps_rollup or status, or 0 when the process is gone. */
function kb(pid, file, field) {
  try {
    const match = new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(readFileSync(`/proc/${pid}/${file}`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}
function nameOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}
const mb = (k) => `${(k / 1024).toFixed(0)} MB`;

/** The mappings of a process holding the most Pss, by what they map (MEMORY_DETAIL=1). */
function detail(pid, top = 8) {
  const by = new Map();
  let name = "";
  try {
    for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
      const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (head) name = head[1] || "[anonymous]";
      const pss = /^Pss:\s+(\d+) kB/.exec(line);
      if (pss) by.set(name, (by.get(name) ?? 0) + Number(pss[1]));
    }
  } catch {
    return;
  }
  for (const [what, k] of [...by].sort((a, b) => b[1] - a[1]).slice(0, top)) console.log(`      ${mb(k).padStart(7)}  ${what}`);
}

const jobs = mkdtempSync(join(tmpdir(), "sarivo-bench-jobs-"));
const emulator = spawn(join(root, "build/bin/sarivo-escpos-emulator"), ["--port", "9100", "--out", jobs], {
  stdio: ["ignore", "pipe", "inherit"],
});
let app;
try {
  await new Promise((resolve, reject) => {
    emulator.once("exit", (code) => reject(new Error(`the ESC/POS emulator stopped (${code})`)));
    createInterface({ input: emulator.stdout }).on("line", (l) => l.startsWith("listening") && resolve());
  });
  app = await startApp({ env: { SARIVO_EXTRA_CA_CERTS: info.ca } });
  await app.setTimeouts({ script: 60000 });
  const page = cashierPage(app, "memory-bench");
  await page.signIn(info);
  await page.openRegister(0);
  await waitFor(() => page.visible(".product-card"), "the catalog", 60000);
  await waitFor(() => app.execute(`return !document.querySelector(".loading-strip");`), "the catalog to load", 60000);
  if (!(await page.visible(".catalog"))) await page.keys(Keys.f3);
  await waitFor(() => page.visible(".catalog"), "the catalog to open");

  for (let i = 0; i < receipts; i++) {
    const answer = await app.executeAsync(printInPage, [layout(i % 2 ? 100 : 20), 640, "ESC/POS Emulator (127.0.0.1:9100)"]);
    if (answer.error) throw new Error(`receipt ${i + 1}: ${answer.error}`);
  }
  // What the app keeps, not what a job in flight holds.
  await sleep(3000);

  const host = app.pid();
  const rows = app.processes().map((pid) => ({ pid, name: nameOf(pid), pss: kb(pid, "smaps_rollup", "Pss"), rss: kb(pid, "status", "VmRSS") }));
  const whole = rows.reduce((sum, r) => sum + r.pss, 0);
  const own = rows.find((r) => r.pid === host);
  console.log(`${products} products, the catalog open, after ${receipts} receipts (20 and 100 lines, 80 mm)`);
  for (const r of rows) {
    console.log(`  ${r.name.padEnd(20)} PSS ${mb(r.pss).padStart(7)}  (resident ${mb(r.rss)})`);
    if (process.env.MEMORY_DETAIL) detail(r.pid);
  }
  console.log(`whole app (host + ${rows.length - 1} WebKit processes) PSS ${mb(whole)}`);
  console.log(`host alone PSS ${mb(own?.pss ?? 0)} (resident ${mb(own?.rss ?? 0)}, peak ${mb(kb(host, "status", "VmHWM"))})`);
} finally {
  await app?.quit().catch(() => undefined);
  emulator.kill();
  demo.stop();
  rmSync(jobs, { recursive: true, force: true });
}

// Bridge round-trip figures through the real app (run by scripts/bench).
// node tests/e2e/bridge.bench.mjs [CALLS]: CALLS small calls (1000), CALLS / 50 big ones.
import { startApp } from "./webdriver.mjs";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const calls = Number(process.argv[2] ?? 1000);
const big = Math.max(1, Math.round(calls / 50));
const home = mkdtempSync(join(tmpdir(), "sarivo-bench-"));
const app = await startApp({ env: { XDG_CONFIG_HOME: join(home, "c"), XDG_DATA_HOME: join(home, "d"), XDG_CACHE_HOME: join(home, "k") } });
try {
  await app.setTimeouts({ script: 120000 });
  const figures = await app.executeAsync(`
    const done = arguments[0];
    const host = window.__sarivoHost;
    const [calls, big] = [${calls}, ${big}];
    (async () => {
      for (let i = 0; i < Math.min(50, calls); i++) await host.invoke("app_version", {});
      let t = performance.now();
      for (let i = 0; i < calls; i++) await host.invoke("app_version", {});
      const small = (performance.now() - t) / calls;
      await host.invoke("sql_load", { db: "sqlite:bench.db" });
      const mb = "x".repeat(1 << 20);
      await host.invoke("sql_select", { db: "sqlite:bench.db", query: "SELECT length($1) AS n", values: [mb] });
      t = performance.now();
      for (let i = 0; i < big; i++) await host.invoke("sql_select", { db: "sqlite:bench.db", query: "SELECT length($1) AS n", values: [mb] });
      const oneMb = (performance.now() - t) / big;
      t = performance.now();
      for (let i = 0; i < big; i++) await host.invoke("sql_select", { db: "sqlite:bench.db", query: "SELECT $1 AS s", values: [mb] });
      const bigBoth = (performance.now() - t) / big;
      // What a call costs the window's thread, seen from the page: the longest
      // gap between two frames while 1 MB arguments go one after another,
      // beside the same while nothing is sent.
      const longestGap = async (work) => {
        let last = performance.now(), worst = 0, running = true;
        const tick = () => {
          const now = performance.now();
          worst = Math.max(worst, now - last);
          last = now;
          if (running) requestAnimationFrame(tick);
        };
        await new Promise((r) => requestAnimationFrame(() => { last = performance.now(); r(); }));
        requestAnimationFrame(tick);
        await work();
        running = false;
        return worst;
      };
      const gaps = [];
      const idle = [];
      const pageOnly = [];
      for (let i = 0; i < Math.max(3, big); i++) {
        idle.push(await longestGap(() => new Promise((r) => setTimeout(r, 300))));
        // The page's own share: the same messages made, nothing sent.
        pageOnly.push(await longestGap(async () => {
          const until = performance.now() + 300;
          while (performance.now() < until) {
            JSON.stringify({ command: "sql_select", args: { db: "sqlite:bench.db", query: "SELECT length($1) AS n", values: [mb] } });
            await new Promise((r) => setTimeout(r, 0));
          }
        }));
        gaps.push(await longestGap(async () => {
          const until = performance.now() + 300;
          while (performance.now() < until) await host.invoke("sql_select", { db: "sqlite:bench.db", query: "SELECT length($1) AS n", values: [mb] });
        }));
      }
      const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      done({ small, big: oneMb, bigBoth, gap: median(gaps), idleGap: median(idle), pageGap: median(pageOnly) });
    })().catch((e) => done(String(e)));`);
  console.log("bridge round trip (real app, page-side timing)");
  console.log(`  app_version, mean of ${calls} calls:${" ".repeat(Math.max(1, 8 - String(calls).length))}${figures.small.toFixed(3)} ms`);
  console.log(`  1 MB argument (sql_select length($1)):  ${figures.big.toFixed(2)} ms`);
  console.log(`  1 MB argument and 1 MB result:          ${figures.bigBoth.toFixed(2)} ms`);
  console.log(`  longest frame gap, 1 MB arguments sent back to back for 300 ms: ${figures.gap.toFixed(1)} ms`);
  console.log(`    reference: the same while nothing is sent:                  ${figures.idleGap.toFixed(1)} ms`);
  console.log(`    reference: the same messages made in the page, not sent:    ${figures.pageGap.toFixed(1)} ms`);
} finally {
  await app.quit();
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

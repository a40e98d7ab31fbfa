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
      done({ small, big: oneMb, bigBoth });
    })().catch((e) => done(String(e)));`);
  console.log("bridge round trip (real app, page-side timing)");
  console.log(`  app_version, mean of ${calls} calls:${" ".repeat(Math.max(1, 8 - String(calls).length))}${figures.small.toFixed(3)} ms`);
  console.log(`  1 MB argument (sql_select length($1)):  ${figures.big.toFixed(2)} ms`);
  console.log(`  1 MB argument and 1 MB result:          ${figures.bigBoth.toFixed(2)} ms`);
} finally {
  await app.quit();
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

// Start to a usable cashier screen with a stored session, against start to
// the sign-in view (median of runs; WebDriver start-up is in both); then the
// same start without WebDriver (bench-startup --until), beside a bare
// WebKitGTK window showing the same client.
// Run inside a private secret service: host/tests/with_keyring.sh node tests/e2e/shell.bench.mjs [RUNS]
import { spawnSync } from "node:child_process";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const root = new URL("../..", import.meta.url).pathname;
const startupBench = process.env.SARIVO_BENCH_STARTUP ?? `${root}build/bench/bench-startup`;

const demo = await startDemoStore();
const info = demo.info;
const env = { SARIVO_EXTRA_CA_CERTS: info.ca };
const runs = Number(process.argv[2] ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function timeTo(css) {
  const start = performance.now();
  const app = await startApp({ env });
  await waitFor(() => app.execute(`return !!document.querySelector(${JSON.stringify(css)});`), css, 30000);
  const ms = performance.now() - start;
  return { app, ms };
}

try {
  const signIn = [];
  for (let i = 0; i < runs; i++) {
    const { app, ms } = await timeTo('form[aria-label="Masuk"]');
    signIn.push(ms);
    if (i === runs - 1) {
      await app.type(await app.find('input[name="host"]'), info.store);
      await app.type(await app.find('input[name="username"]'), info.user);
      await app.type(await app.find('input[name="password"]'), info.password);
      await app.click(await app.find('button[type="submit"]'));
      await waitFor(() => app.execute(`return !!document.querySelector("#gate-title");`), "gate");
      await app.type(await app.find('input[name="opening-cash"]'), "0");
      await app.execute(`document.querySelector("form[aria-labelledby=gate-title]").requestSubmit(); return null;`);
      await waitFor(() => app.execute(`return !document.querySelector("#gate-title") && !!document.querySelector(".cart-panel");`), "screen");
    }
    await app.quit();
  }
  const screen = [];
  for (let i = 0; i < runs; i++) {
    const { app, ms } = await timeTo('.cart-panel');
    screen.push(ms);
    await app.quit();
  }
  console.log(`start to the sign-in view (no session):          ${median(signIn).toFixed(0)} ms (median of ${runs}, WebDriver's start included)`);
  console.log(`start to the cashier screen (stored session):    ${median(screen).toFixed(0)} ms (median of ${runs}, WebDriver's start included)`);
  // The same profile and keyring, the app started directly.
  const direct = spawnSync(startupBench, ["--until", ".cart-panel", String(runs)], {
    env: { ...process.env, ...env },
    encoding: "utf8",
    stdio: ["ignore", "pipe", "pipe"],
    timeout: 300000,
  });
  if (direct.status !== 0) {
    process.stderr.write(direct.stderr.split("\n").slice(-30).join("\n"));
    throw new Error(`bench-startup --until failed (${direct.status ?? direct.signal})`);
  }
  process.stdout.write(direct.stdout);
} finally {
  demo.stop();
}

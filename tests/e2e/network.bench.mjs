// The counter behind a store server 40 ms away: the real app signed in
// through a proxy that adds 40 ms of round trip, against the local demo
// store. Each figure stands beside the round trip itself:
//  - sequential api_request calls from the page (the first, then each after it);
//  - a scanner's code + Enter to its line;
//  - Ctrl+Enter in the payment dialog to the emptied cart;
//  - a chosen search row to its line;
//  - F4 to the first page of the sales list.
// Run inside a private secret service:
//   host/tests/with_keyring.sh node tests/e2e/network.bench.mjs [RUNS] [ROUND_TRIP_MS]
import { readFileSync } from "node:fs";
import { Agent, request } from "node:https";
import { setTimeout as sleep } from "node:timers/promises";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { startDelayProxy } from "./delay-proxy.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const runs = Number(process.argv[2] ?? 9);
const roundTrip = Number(process.argv[3] ?? 40);
const demo = await startDemoStore();
const proxy = await startDelayProxy(Number(new URL(demo.info.store).port), roundTrip / 2);
const store = `https://localhost:${proxy.port}`;
const info = { ...demo.info, store };
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const figure = (label, xs, connections) => {
  const m = median(xs);
  const opened = connections ? `, ${(connections.reduce((a, b) => a + b, 0) / connections.length).toFixed(1)} new connections each` : "";
  console.log(`  ${label.padEnd(50)} ${m.toFixed(0).padStart(5)} ms  (${(m / roundTrip).toFixed(1)} round trips, median of ${xs.length}${opened})`);
};

/** One GET through the proxy on a kept connection: the round trip plus the store's own time. */
async function keptRequests(n) {
  const agent = new Agent({ keepAlive: true, maxSockets: 1, ca: readFileSync(info.ca) });
  const once = () =>
    new Promise((resolve, reject) => {
      const start = performance.now();
      request(`${store}/go-api/health`, { agent }, (res) => {
        res.resume();
        res.on("end", () => resolve(performance.now() - start));
      })
        .on("error", reject)
        .end();
    });
  await once();
  const xs = [];
  for (let i = 0; i < n; i++) xs.push(await once());
  agent.destroy();
  return xs;
}

// Sample goods of the demo store with stock enough, priced above cost; their barcodes.
const goods = Array.from({ length: 80 }, (_, n) => n + 1).filter((id) => id % 7 && id % 19 && id % 23);
function barcodeOf(id) {
  const code = `899${String(100000000 + id * 7)}`;
  const sum = [...code].reduce((s, d, n) => s + Number(d) * (n % 2 === 0 ? 1 : 3), 0);
  return code + String((10 - (sum % 10)) % 10);
}

/** Waits for the frame after the one that shows the change (shared by the in-page timers). */
const painted = `window.__painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  window.__setValue = (el, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  };
  return null;`;

let app;
try {
  console.log(`the counter ${roundTrip} ms from the store (a delaying proxy in front of the demo store)`);
  figure("reference: one request on a kept connection (node)", await keptRequests(Math.max(runs, 5)));

  app = await startApp({ env: { SARIVO_EXTRA_CA_CERTS: info.ca } });
  await app.setTimeouts({ script: 120000 });
  const page = cashierPage(app, "network-bench");
  await page.signIn(info);
  await page.openRegister(0);
  await waitFor(() => page.visible(".product-card"), "the catalog", 60000);
  await waitFor(() => app.execute(`return !document.querySelector(".loading-strip");`), "the catalog to load", 60000);
  await page.keys(Keys.f3);
  await waitFor(() => app.execute(`return !document.querySelector(".side-layer");`), "the catalog to close");
  await sleep(1000);
  await app.execute(painted);

  // api_request from the page: sign in once, then the same small GET again and again.
  const calls = await app.executeAsync(
    `const [store, user, password, secret, n, done] = arguments;
     const invoke = window.__sarivoHost.invoke;
     (async () => {
       const login = await invoke("api_request", { request: { url: store + "/go-api/auth/login", method: "POST",
         headers: { "Content-Type": "application/x-www-form-urlencoded" },
         body: "username=" + user + "&password=" + password + "&app_secret=" + secret + "&device_id=bench" } });
       const token = JSON.parse(login.body).data.access_token;
       const get = { request: { url: store + "/go-api/health", method: "GET", headers: { Authorization: "Bearer " + token } } };
       const times = [];
       for (let i = 0; i <= n; i++) {
         const start = performance.now();
         await invoke("api_request", get);
         times.push(performance.now() - start);
       }
       done(times);
     })().catch((e) => done(String(e)));`,
    [store, info.user, info.password, info["app-secret"], Math.max(runs, 5) * 2],
  );
  if (!Array.isArray(calls)) throw new Error(`api_request: ${calls}`);
  figure("api_request from the page, the first of the run", calls.slice(0, 1));
  figure("api_request from the page, each after the first", calls.slice(1));

  // A scanner's code (10 ms per key) + Enter to its line; a product of its own each run.
  const scans = [];
  const scanConnections = [];
  for (let i = 0; i < runs; i++) {
    const barcode = barcodeOf(goods[i % goods.length]);
    const before = proxy.opened;
    scans.push(
      await app.executeAsync(
        `const [code, done] = arguments;
         const box = document.querySelector(".product-search");
         box.focus();
         const state = () => [document.querySelectorAll(".cart-line").length, document.querySelector(".cart-line strong")?.textContent ?? "",
           document.querySelector(".cart-line input.qty")?.value];
         const before = state().join("|");
         let n = 0;
         const key = () => {
           if (n < code.length) {
             window.__setValue(box, code.slice(0, ++n));
             setTimeout(key, 10);
             return;
           }
           const enter = performance.now();
           box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
           const check = () => state().join("|") !== before ? window.__painted().then(() => done(performance.now() - enter)) : setTimeout(check, 1);
           check();
         };
         key();`,
        [barcode],
      ),
    );
    scanConnections.push(proxy.opened - before);
    await sleep(300);
  }
  figure("scanner code + Enter to its line", scans, scanConnections);

  // Ctrl+Enter in the payment dialog to the emptied cart (the scanned lines, then one line each).
  const sales = [];
  const saleConnections = [];
  for (let i = 0; i < runs; i++) {
    if ((await page.lines()) === 0) await page.scan(barcodeOf(goods[(runs + i) % goods.length]));
    await page.openPayment();
    const before = proxy.opened;
    sales.push(
      await app.executeAsync(`const done = arguments[0];
        const start = performance.now();
        document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true }));
        const check = () => !document.querySelector(".cart-line") && !document.querySelector("#payment-title")
          ? window.__painted().then(() => done(performance.now() - start)) : requestAnimationFrame(check);
        check();`),
    );
    saleConnections.push(proxy.opened - before);
    await page.waitNotice(/Penjualan berhasil|berhasil dikirim ke printer/, "the sale notice", 30000);
    await sleep(300);
  }
  figure("Ctrl+Enter to the emptied cart", sales, saleConnections);

  // A chosen search row to its line.
  const chosen = [];
  const chosenConnections = [];
  for (let i = 0; i < runs; i++) {
    await app.execute(`window.__setValue(document.querySelector(".product-search"), "Sabun Mandi"); return null;`);
    await waitFor(() => app.execute(`return document.querySelectorAll("#product-results li").length > 1;`), "rows");
    const before = proxy.opened;
    chosen.push(
      await app.executeAsync(
        `const done = arguments[0];
         const state = () => [document.querySelectorAll(".cart-line").length, document.querySelector(".cart-line strong")?.textContent ?? "",
           document.querySelector(".cart-line input.qty")?.value].join("|");
         const before = state();
         const start = performance.now();
         document.querySelectorAll("#product-results li")[${i % 2}].click();
         const check = () => state() !== before ? window.__painted().then(() => done(performance.now() - start)) : setTimeout(check, 1);
         check();`,
      ),
    );
    chosenConnections.push(proxy.opened - before);
    await sleep(300);
  }
  figure("chosen search row to its line", chosen, chosenConnections);

  // F4 to the first page of the sales list painted, then F4 closes it again.
  const lists = [];
  for (let i = 0; i < runs; i++) {
    lists.push(
      await app.executeAsync(`const done = arguments[0];
        const start = performance.now();
        window.dispatchEvent(new KeyboardEvent("keydown", { key: "F4", bubbles: true }));
        const check = () => document.querySelector(".sale-row")
          ? window.__painted().then(() => done(performance.now() - start)) : requestAnimationFrame(check);
        check();`),
    );
    await app.execute(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "F4", bubbles: true })); return null;`);
    await waitFor(async () => !(await page.visible(".sale-row")), "the sales list to close");
    await sleep(300);
  }
  figure("F4 to the first page of the sales list", lists);
} finally {
  await app?.quit().catch(() => undefined);
  proxy.stop();
  demo.stop();
}

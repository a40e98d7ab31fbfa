// One sale in the real app against the local demo store: Ctrl+Enter in the
// payment dialog until the emptied cart is painted, beside what the same
// sale costs the store when sent directly (over a kept HTTPS connection, as the
// host's api_request sends it) and a bridge round trip. The rest is the
// client's own work (its state, the pending-sale record in the local store
// before and after, the notice, the paint).
// Run inside a private secret service: host/tests/with_keyring.sh node tests/e2e/checkout.bench.mjs [RUNS]
import { readFileSync } from "node:fs";
import { Agent, request } from "node:https";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const runs = Number(process.argv[2] ?? 9);
const demo = await startDemoStore();
const info = demo.info;
const ca = readFileSync(info.ca);
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];

// One kept connection, as the host keeps one for the store's origin (a sale carries an
// Idempotency-Key, so it may ride on it).
const kept = new Agent({ keepAlive: true, maxSockets: 1, ca });

/** One request on the kept connection; resolves with the status, body and milliseconds taken. */
function call(method, path, body = "", headers = {}) {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const req = request(`${info.store}${path}`, { method, headers, agent: kept, timeout: 10000 }, (res) => {
      let text = "";
      res.on("data", (d) => (text += d));
      res.on("end", () => resolve({ status: res.statusCode, body: text, ms: performance.now() - start }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

const form = { "Content-Type": "application/x-www-form-urlencoded" };
const codes = ["8991000000072", "8991000000140", "8991000000218", "8991000000287", "8991000000355"];
let app;
try {
  // The store's side alone: sign in, look the product up, then the same kind of sale N times.
  const login = JSON.parse(
    (await call("POST", "/go-api/auth/login", `username=${info.user}&password=${info.password}&app_secret=${info["app-secret"]}&device_id=bench`, form))
      .body,
  );
  const auth = { Authorization: `Bearer ${login.data.access_token}` };
  await call("POST", "/go-api/pos/register/open", "cash_in_hand=0&opening_cash=0&note=", { ...form, ...auth, "Idempotency-Key": "bench-open" });
  const item = JSON.parse((await call("GET", `/go-api/pos/products?term=${codes[0]}&catg=0&limit=1&warehouse_id=1`, "", auth)).body)[0];
  const price = Number(item.price);
  const direct = [];
  for (let i = 0; i < runs; i++) {
    const products = [{ product_id: item.id, quantity: 1, unit_quantity: 1, unit_price: price, subtotal: price, konversi: 1, product_unit_id: 1 }];
    const payments = [{ paid_by: "CASH", amount: price, balance_amount: 0 }];
    const body = `customer_id=1&warehouse_id=1&biller_id=1&pos=1&grand_total=${price}&products=${encodeURIComponent(JSON.stringify(products))}&payments=${encodeURIComponent(JSON.stringify(payments))}`;
    const sent = await call("POST", "/go-api/pos/sales", body, { ...form, ...auth, "Idempotency-Key": `bench-direct-${i}` });
    if (sent.status !== 200) throw new Error(`direct sale: ${sent.status} ${sent.body}`);
    direct.push(sent.ms);
  }

  // The app: the same sale from the keyboard.
  app = await startApp({ env: { SARIVO_EXTRA_CA_CERTS: info.ca } });
  const page = cashierPage(app, "checkout-bench");
  await page.signIn(info);
  // The register is open already (the direct sales above opened it).
  await waitFor(() => app.execute(`return document.querySelector(".shell")?.dataset.registerOpen === "true";`), "the open register");
  await waitFor(() => page.visible(".product-card"), "the catalog", 60000);
  await page.keys(Keys.f3);
  await waitFor(() => app.execute(`return !document.querySelector(".side-layer");`), "the catalog to close");
  const bridge = await app.executeAsync(`const done = arguments[0]; const start = performance.now();
    (async () => { for (let i = 0; i < 50; i++) await window.__sarivoHost.invoke("app_version"); done((performance.now() - start) / 50); })();`);
  // The reference: a frame that changes nothing heavy.
  const frames = [];
  for (let i = 0; i < 15; i++) {
    frames.push(
      await app.executeAsync(`const done = arguments[0]; const start = performance.now();
        document.body.dataset.benchTick = String(start);
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));`),
    );
  }
  const sales = [];
  for (let i = 0; i < runs; i++) {
    await page.scan(codes[i % codes.length]);
    await page.openPayment();
    sales.push(
      await app.executeAsync(`const done = arguments[0];
        // The moment the page changes to the emptied counter, then the paint of that change.
        const emptied = () => !document.querySelector(".cart-line") && !document.querySelector("#payment-title");
        const watch = new MutationObserver(() => {
          if (!emptied()) return;
          watch.disconnect();
          requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
        });
        watch.observe(document.body, { childList: true, subtree: true });
        const start = performance.now();
        document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true }));`),
    );
    await page.waitNotice(/Penjualan berhasil/, "the sale notice");
  }
  const total = median(sales);
  const store = median(direct);
  console.log(`sale: Ctrl+Enter to the emptied cart painted (median of ${runs}) ${total.toFixed(0)} ms`);
  console.log(`  the store's part: the same sale sent directly, kept HTTPS connection   ${store.toFixed(0)} ms`);
  console.log(`  a bridge round trip (app_version, mean of 50)                          ${bridge.toFixed(2)} ms`);
  console.log(`  the rest: client work, local store writes, notice and paint          ~${(total - store - bridge).toFixed(0)} ms`);
  console.log(`  reference: one frame that changes nothing heavy (median of 15)        ${median(frames).toFixed(0)} ms`);
} finally {
  await app?.quit().catch(() => undefined);
  kept.destroy();
  demo.stop();
}

// The counter's speed in the real app against the local demo store holding
// 20,000 products: catalog from the cache to its first paint, one filter
// keystroke to paint, a scanner's code to its cart line, a chosen search row
// to its line, and one quantity change in a cart of 200 lines.
// Run inside a private secret service: host/tests/with_keyring.sh node tests/e2e/counter.bench.mjs
import { setTimeout as sleep } from "node:timers/promises";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { bridgeCall, startApp, waitFor } from "./webdriver.mjs";

const products = Number(process.argv[2] ?? 20000);
const runs = Number(process.argv[3] ?? 15);
const demo = await startDemoStore({ products });
const info = demo.info;
const env = { SARIVO_EXTRA_CA_CERTS: info.ca };
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const p95 = (xs) => sorted(xs)[Math.min(xs.length - 1, Math.ceil(xs.length * 0.95) - 1)];
const figure = (label, xs) =>
  console.log(`${label.padEnd(52)} median ${median(xs).toFixed(1)} ms, p95 ${p95(xs).toFixed(1)} ms (${xs.length} runs)`);

// In the page: puts a text into a React field as an input event would (no timing rests on it).
const page = {
  setValue: `
    window.__setValue = (el, value) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
      el.dispatchEvent(new Event("input", { bubbles: true }));
    };
    return null;`,
  // The reference: a change that needs nothing but a frame.
  idleFrame: `const done = arguments[0]; const start = performance.now();
    document.body.dataset.benchTick = String(start);
    requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));`,
};

/** Waits until the catalog has its server answer and the page is quiet again. */
async function settle(app) {
  await waitFor(() => app.execute(`return !document.querySelector(".loading-strip");`), "the catalog to settle", 60000);
  await sleep(1500);
}

async function reference(app, label) {
  const xs = [];
  for (let i = 0; i < 15; i++) xs.push(await app.executeAsync(page.idleFrame));
  figure(`  reference: ${label}`, xs);
}

let app;
try {
  app = await startApp({ env });
  const cashier = cashierPage(app, "counter-bench");
  await cashier.signIn(info);
  await cashier.openRegister(0);
  // The automatic road fills the cache with the whole catalog.
  await waitFor(() => cashier.visible(".product-card"), "the catalog", 60000);
  await waitFor(() => app.execute(`return !document.querySelector(".loading-strip");`), "the catalog to load", 60000);
  await settle(app);
  await app.execute(page.setValue);

  // 0. What the catalog costs to read back from the local store (SQLite through the bridge, parsed).
  const reads = [];
  for (let i = 0; i < 5; i++) {
    reads.push(
      await app.executeAsync(`const done = arguments[0]; const start = performance.now();
        window.__sarivoHost.invoke("sql_select", { db: "sqlite:sarivo-pos.db", query: "SELECT products_json FROM pos_product_catalog LIMIT 1", values: [] })
          .then((rows) => { JSON.parse(rows[0].products_json); done(performance.now() - start); });`),
    );
  }
  figure(`catalog cache read of ${products} products (SQLite + parse)`, reads);

  // 1. F3 to the painted catalog layer (the window widens from 520 to 1040 px on the way).
  const opening = [];
  for (let i = 0; i < runs; i++) {
    if (await cashier.visible(".catalog")) {
      await app.execute(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "F3", bubbles: true })); return null;`);
      await waitFor(async () => !(await cashier.visible(".catalog")), "the catalog to close");
      await sleep(300);
    }
    opening.push(
      await app.executeAsync(`
        const done = arguments[0];
        const watch = new MutationObserver(() => {
          if (!document.querySelector(".product-card")) return;
          watch.disconnect();
          requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
        });
        watch.observe(document.body, { childList: true, subtree: true });
        const start = performance.now();
        window.dispatchEvent(new KeyboardEvent("keydown", { key: "F3", bubbles: true }));`),
    );
    await settle(app);
  }
  figure(`F3 to painted catalog layer (${products} products)`, opening);
  await reference(app, "a frame with the catalog layer open");

  // 2. One filter keystroke to paint: a word typed a key at a time through the window, as the
  // cashier's keyboard does, then taken back with Backspace. Timed in the page from the key's
  // keydown to the frame after the one that shows it. Setting a focused field's value from
  // script would time something else: this web view then repaints nearly the whole window,
  // which a key press never does.
  await app.execute(`window.__keys = [];
    window.addEventListener("keydown", window.__keyTimer = () => {
      const start = performance.now();
      requestAnimationFrame(() => {
        const shown = [document.activeElement?.value, document.querySelector("[data-catalog-count]")?.textContent];
        setTimeout(() => window.__keys.push([performance.now() - start, ...shown]), 0);
      });
    }, true);
    return null;`);
  const word = "sabun mandi";
  const typeInto = async (css) => {
    const box = await app.find(css);
    await app.execute(`document.querySelector(arguments[0]).focus(); window.__keys = []; return null;`, [css]);
    const keys = [...word, ...[...word].map(() => Keys.backspace)];
    for (let i = 0; i < runs; i++) {
      for (const key of keys) {
        await app.type(box, key);
        await sleep(30);
      }
    }
    await waitFor(() => app.execute(`return window.__keys.length >= arguments[0];`, [runs * keys.length]), "every key's frame");
    return app.execute(`return window.__keys;`);
  };
  const filterKeys = await typeInto(".catalog-filter");
  // The figure holds only if each key's frame showed that key's result: the count drawn then
  // must be the count the same text settles on.
  for (const text of new Set(filterKeys.map(([, value]) => value))) {
    await app.execute(`window.__setValue(document.querySelector(".catalog-filter"), arguments[0]); return null;`, [text]);
    await sleep(50);
    const settled = await cashier.textOf("[data-catalog-count]");
    const late = filterKeys.find(([, value, count]) => value === text && count !== settled);
    if (late) throw new Error(`the frame after typing "${text}" showed ${late[2]}, not ${settled}`);
  }
  await app.execute(`window.__setValue(document.querySelector(".catalog-filter"), ""); return null;`);
  figure(`catalog filter keystroke to paint (${products} products)`, filterKeys.map(([ms]) => ms));
  // A focused text field's own echo in this window: the same keys into a plain field beside
  // the catalog, nothing listening.
  await app.execute(`const box = document.createElement("input");
    box.id = "bench-echo";
    box.style.cssText = "position: fixed; left: 8px; bottom: 8px; width: 200px; z-index: 99";
    document.body.appendChild(box);
    return null;`);
  await sleep(300);
  const echoes = await typeInto("#bench-echo");
  figure("  reference: the same keys into a plain text field", echoes.map(([ms]) => ms));
  await app.execute(`document.getElementById("bench-echo").remove();
    window.removeEventListener("keydown", window.__keyTimer, true);
    document.querySelector(".catalog-filter").focus();
    return null;`);

  // 3. A scanner's code at 10 ms per key + Enter, to its line in the cart (after Enter).
  const scans = [];
  // Generated barcodes of the sample shop (check digit computed).
  for (let i = 0; i < runs; i++) {
    const code = `899${String(100000000 + (500 + i) * 7)}`;
    const sum = [...code].reduce((s, d, n) => s + Number(d) * (n % 2 === 0 ? 1 : 3), 0);
    const barcode = code + String((10 - (sum % 10)) % 10);
    scans.push(
      await app.executeAsync(
        `const [code, done] = arguments;
         const box = document.querySelector(".product-search");
         box.focus();
         const lines = () => document.querySelectorAll(".cart-line").length;
         const before = lines();
         const first = () => document.querySelector(".cart-line strong")?.textContent ?? "";
         const firstBefore = first();
         let n = 0;
         const key = () => {
           if (n < code.length) {
             window.__setValue(box, code.slice(0, ++n));
             setTimeout(key, 10);
             return;
           }
           const enter = performance.now();
           box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
           const check = () => (lines() !== before || first() !== firstBefore)
             ? requestAnimationFrame(() => setTimeout(() => done(performance.now() - enter), 0))
             : setTimeout(check, 1);
           check();
         };
         key();`,
        [barcode],
      ),
    );
    await sleep(300);
  }
  figure("scanner code (10 ms/key) + Enter to line in cart", scans);

  // 4. A chosen search row to its line on screen (lookup included).
  const chosen = [];
  for (let i = 0; i < runs; i++) {
    await app.execute(`window.__setValue(document.querySelector(".product-search"), "Sabun Mandi"); return null;`);
    await waitFor(() => app.execute(`return document.querySelectorAll("#product-results li").length > 1;`), "rows");
    chosen.push(
      await app.executeAsync(
        `const done = arguments[0];
         const count = () => document.querySelectorAll(".cart-line").length;
         const qty = () => document.querySelector(".cart-line input.qty")?.value;
         const before = [count(), qty(), document.querySelector(".cart-line strong")?.textContent];
         const start = performance.now();
         document.querySelectorAll("#product-results li")[${i % 5}].click();
         const check = () => {
           const now = [count(), qty(), document.querySelector(".cart-line strong")?.textContent];
           if (now.some((v, k) => v !== before[k])) requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
           else setTimeout(check, 1);
         };
         check();`,
      ),
    );
  }
  figure("chosen search row to line on screen", chosen);

  // 5. A cart of 200 lines (written as the stored cart, restored at start): one quantity change to paint.
  const [row] = (await bridgeCall(app, "sql_select", { db: "sqlite:sarivo-pos.db", query: "SELECT scope, cart_json FROM pos_cart_snapshots", values: [] })).value;
  const line = JSON.parse(row.cart_json)[0];
  const lines = Array.from({ length: 200 }, (_, n) => ({ ...line, cartId: `${line.id}-bench-${n}`, unitId: `bench-${n}` }));
  // The cached list made older than the store's (its first product gone), so that a fresh list arrives.
  await bridgeCall(app, "sql_execute", {
    db: "sqlite:sarivo-pos.db",
    query: "UPDATE pos_product_catalog SET products_json = json_remove(products_json, '$[0]')",
    values: [],
  });
  await app.quit();
  app = await startApp({ env });
  await waitFor(() => app.execute(`return !!document.querySelector(".cart-panel");`), "the cashier screen");
  // A start with a stored session: the catalog comes from the cache, then a changed list from the
  // store. How long the page's thread is held at most between two frames meanwhile (a parse on it,
  // or the window's thread busy with a big bridge message, shows here).
  const [worstGap, settledIn] = await app.executeAsync(`const done = arguments[0];
    const start = performance.now();
    let last = start, worst = 0;
    const tick = () => {
      const now = performance.now();
      worst = Math.max(worst, now - last);
      last = now;
      const settled = document.querySelector(".product-card") && !document.querySelector(".loading-strip");
      if (settled || now - start > 25000) done([worst, now - start]);
      else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);`);
  console.log(
    `${`start with the catalog cached: longest frame gap until it settled`.padEnd(52)} ${worstGap.toFixed(1)} ms (settled after ${settledIn.toFixed(0)} ms)`,
  );
  await bridgeCall(app, "sql_execute", {
    db: "sqlite:sarivo-pos.db",
    query: "UPDATE pos_cart_snapshots SET cart_json = $1 WHERE scope = $2",
    values: [JSON.stringify(lines), row.scope],
  });
  await app.quit();
  app = await startApp({ env });
  await waitFor(() => app.execute(`return document.querySelectorAll(".cart-line").length === 200;`), "200 lines", 30000);
  await settle(app);
  const changes = [];
  // Three times the runs: one change is a short figure, and a few slow frames move a short median.
  for (let i = 0; i < runs * 3; i++) {
    // A line on screen, as a cashier clicks it: the scroll to it is not part of the change.
    await app.execute(`document.querySelectorAll(".cart-line")[arguments[0]].scrollIntoView({ block: "nearest" }); return null;`, [(i * 13) % 200]);
    await sleep(300);
    changes.push(
      await app.executeAsync(
        `const [i, done] = arguments;
         const line = document.querySelectorAll(".cart-line")[i];
         const start = performance.now();
         line.querySelector('button[aria-label="Tambah jumlah"]').click();
         requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));`,
        [(i * 13) % 200],
      ),
    );
  }
  figure("cart of 200 lines: one quantity change to paint", changes);
  await reference(app, "a frame beside the 200-line cart");
} finally {
  await app?.quit().catch(() => undefined);
  demo.stop();
}

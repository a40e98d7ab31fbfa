// Selling through an outage of the store: the store process ends, two
// products are scanned from the cached catalog and paid cash, the temporary
// receipt prints, the app is killed and started again while the store is
// still down (offline, one unsent sale), the store comes back on the same
// data and holds that sale exactly once with the stock down; a sale the
// store refuses on sending (its product deleted meanwhile) shows "Ditolak"
// with the store's text and goes back into the cart.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { emulatorPrinter, startEmulator } from "./emulator.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const emulator = await startEmulator("offline");
const demo = await startDemoStore();
const info = demo.info;
const env = { SARIVO_EXTRA_CA_CERTS: info.ca };
let app;
let page;

const rasterJobs = () => emulator.jobs.filter((j) => /raster \d+x\d+/.test(j)).length;
const counts = () => demo.counts();
/** The shop's own file, read (or changed while the store is down) with the SQLite shell. */
const storeSql = (query) => execFileSync("sqlite3", [join(demo.data, "store.db"), query], { encoding: "utf8" }).trim();
const stockOf = (id) => Number(storeSql(`SELECT COALESCE(sum(quantity), 0) FROM stock WHERE product_id = ${id};`));
const connection = () => app.execute(`return document.querySelector("[data-connection]")?.dataset.connection ?? "";`);
const unsentButton = () =>
  app.execute(`return [...document.querySelectorAll("button.unsent-button")].map((b) => b.textContent.trim())[0] ?? "";`);
const outboxRows = () =>
  app.execute(
    `return [...document.querySelectorAll(".outbox-row")].map((r) => ({
       number: r.dataset.outbox,
       state: r.querySelector(".outbox-state")?.dataset.state ?? "",
       text: r.textContent,
     }));`,
  );
/** A scanner's code and Enter at its own speed (the cache answers before a slow WebDriver's Enter would come). */
const scan = async (code) => {
  const before = await page.lines();
  await page.keys(Keys.f1);
  const search = await app.find(".product-search");
  await app.type(search, Keys.clearField);
  await waitFor(async () => (await app.execute(`return document.activeElement === document.querySelector(".product-search") && document.activeElement.value === "";`)), "an empty search box");
  await page.scanAtSpeed(code, 10);
  await waitFor(async () => (await page.lines()) !== before, `the line of ${code}`);
};
const offlineBand = /Mode offline — penjualan disimpan di komputer ini dan dikirim otomatis saat toko tersambung\./;

try {
  app = await startApp({ env });
  page = cashierPage(app, "offline");
  await page.signIn(info);
  await page.openRegister(100000);
  // The catalog of the working warehouse is cached while the store answers.
  await page.closeCatalog();
  await page.choosePrinter(emulatorPrinter);
  await waitFor(async () => (await connection()) === "online", "the badge online");

  // 1. The store goes down; two products scanned by their codes are found in the cached catalog.
  const start = await counts();
  const stock = { 1: stockOf(1), 2: stockOf(2) };
  await demo.halt();
  await scan("8991000000072");
  await scan("8991000000140");
  assert.equal(await page.lines(), 2);
  assert.equal(await connection(), "offline");
  assert.match((await page.textOf(".offline-band")) ?? "", offlineBand);

  // Cash only: the temporary receipt reaches the printer.
  await page.openPayment();
  const methods = await app.execute(`return [...document.querySelectorAll('select[name="method-0"] option')].map((o) => o.value);`);
  assert.ok(methods.every((m) => m.toLowerCase() === "cash"), `offered offline: ${methods}`);
  const beforePrint = rasterJobs();
  await page.keys(Keys.ctrlEnter);
  await page.waitNotice(/Nota sementara OFF-[0-9A-F]{8}-\d{8}-1 berhasil dikirim ke printer/, "the temporary receipt printed", 30000);
  await waitFor(() => rasterJobs() > beforePrint, "the temporary receipt at the printer", 30000);
  assert.equal(await page.lines(), 0);
  assert.equal(await unsentButton(), "Belum terkirim (1)");
  await page.shot("kept-offline");

  // 2. Killed and started again while the store is still down: offline, with its one unsent sale.
  await app.crash();
  app = await startApp({ env });
  page = cashierPage(app, "offline-restart");
  await waitFor(async () => (await unsentButton()) === "Belum terkirim (1)", "the unsent sale after the restart", 30000);
  await waitFor(async () => (await connection()) === "offline", "the badge offline");
  assert.match((await page.textOf(".offline-band")) ?? "", offlineBand);
  await page.press("Belum terkirim (1)");
  await waitFor(async () => (await outboxRows()).length === 1, "the outbox list");
  const [kept] = await outboxRows();
  assert.equal(kept.state, "pending");
  assert.match(kept.number, /^OFF-[0-9A-F]{8}-\d{8}-1$/);
  await page.shot("outbox-after-restart");
  await page.keys(Keys.escape);
  await waitFor(async () => !(await page.visible("#outbox-title")), "the outbox list closed");

  // The restarted counter still sells: a product found in the cache, paid cash, kept as the second sale.
  await scan("8991000000218");
  await page.openPayment();
  await page.keys(Keys.ctrlEnter);
  await page.waitNotice(/Nota sementara OFF-[0-9A-F]{8}-\d{8}-2 berhasil dikirim ke printer/, "the second temporary receipt", 30000);
  assert.equal(await unsentButton(), "Belum terkirim (2)");

  // 3. While the store is down its third product is deleted; the store comes back on the same data.
  //    Within a minute it holds the first sale once, with the stock down; the second is refused.
  storeSql("DELETE FROM products WHERE id = 3;");
  await demo.resume();
  await waitFor(async () => (await counts()).sales === start.sales + 1, "the first sale at the store", 60000);
  await waitFor(async () => (await unsentButton()) === "Belum terkirim (1)", "only the refused sale left", 20000);
  assert.equal(stockOf(1), stock[1] - 1);
  assert.equal(stockOf(2), stock[2] - 1);
  assert.equal(Number(storeSql("SELECT count(*) FROM sale_items WHERE sale_id = (SELECT max(id) FROM sales);")), 2);
  await page.press("Belum terkirim (1)");
  await waitFor(async () => (await outboxRows()).length === 2, "the outbox list");
  const rows = await outboxRows();
  const sent = rows.find((r) => r.number === kept.number);
  assert.equal(sent?.state, "sent");
  const refused = rows.find((r) => r.number !== kept.number);
  assert.equal(refused?.state, "refused");
  assert.match(refused.text, /Ditolak/);
  assert.match(refused.text, /Produk 3 tidak ditemukan\./);
  await page.shot("sent-and-refused");
  // Rounds after it (every 30 s, the badge turning online) send nothing more.
  await waitFor(async () => (await connection()) === "online", "the badge online", 40000);
  assert.equal((await counts()).sales, start.sales + 1);

  // 4. The refused sale's lines go back into the cart, to be sold again as a new sale; its row stays listed.
  await page.press("Muat ke keranjang");
  await waitFor(async () => (await page.lines()) === 1, "the refused sale's line in the cart");
  assert.equal(await unsentButton(), "");
  console.log(emulator.jobs.join("\n"));
} catch (failure) {
  await page?.shot("failure").catch(() => undefined);
  console.error(emulator.jobs.join("\n"));
  throw failure;
} finally {
  await app?.quit().catch(() => undefined);
  emulator.stop();
  demo.stop();
}

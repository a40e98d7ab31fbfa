// Money moves exactly once, against the demo store's faults: a sale the
// store committed while the app was killed; a product scanned while the
// last receipt prints; an identical sale after an abandoned one whose
// outcome was unknown; cash added, an expense, a debt collected and the
// register closed, each with its answer lost and then saved again.
import assert from "node:assert/strict";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { emulatorPrinter, startEmulator } from "./emulator.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const emulator = await startEmulator("money");
const demo = await startDemoStore();
const info = demo.info;
const env = { SARIVO_EXTRA_CA_CERTS: info.ca };
let app;
let page;

const rasterJobs = () => emulator.jobs.filter((j) => /raster \d+x\d+/.test(j)).length;
const counts = () => demo.counts();
const closedRegisters = async () => (await counts()).registers_closed;
/** The next answer to `path` is lost after the store committed its work. */
const loseNextAnswer = (path) => demo.faults({ drop_next: 1, drop_path: path });
const busy = () => app.execute(`return [...document.querySelectorAll("button")].some((b) => /Memproses…|Menyimpan…/.test(b.textContent));`);
/** Runs the press whose answer is lost: the store holds one more `table` row, and the app has given up waiting. */
const lostPress = async (press, table, what) => {
  const before = (await counts())[table];
  await press();
  await waitFor(async () => (await counts())[table] === before + 1, `${what} committed`, 20000);
  await waitFor(async () => !(await busy()), `${what} given up`, 20000);
};

try {
  app = await startApp({ env });
  page = cashierPage(app, "money");
  await page.signIn(info);
  await page.openRegister(100000);
  await page.closeCatalog();
  await page.choosePrinter(emulatorPrinter);

  // 1. The store commits the sale and holds its answer; the app is killed meanwhile.
  //    After the restart the same cart goes out under the same key: still one sale.
  const start = await counts();
  await page.scan("8991000000072");
  await page.openPayment();
  await demo.faults({ holds: { "/go-api/pos/sales": 15000 } });
  await page.keys(Keys.ctrlEnter);
  await waitFor(async () => (await counts()).sales === start.sales + 1, "the committed sale", 15000);
  assert.equal(await page.lines(), 1, "the cart while the store holds its answer");
  await app.crash();
  await demo.faults({ holds: {} });
  app = await startApp({ env });
  page = cashierPage(app, "money-restart");
  await waitFor(async () => (await page.lines()) === 1, "the restored cart");
  await page.openPayment();
  await page.keys(Keys.ctrlEnter);
  await page.saleDone();
  assert.equal((await counts()).sales, start.sales + 1);

  // 2. A product scanned while the receipt is being made belongs to the next cart and stays there.
  await page.scan("8991000000140");
  await page.openPayment();
  const slowPrint = Object.fromEntries(Array.from({ length: 400 }, (_, i) => [`/go-api/sales/${i + 1}/print-data`, 2500]));
  await demo.faults({ delays: slowPrint });
  const beforePrint = rasterJobs();
  await page.keys(Keys.ctrlEnter);
  await page.waitNotice(/menyiapkan struk/, "the receipt on its way", 15000);
  assert.equal(await page.lines(), 0);
  await page.scan("8991000000218");
  await waitFor(() => rasterJobs() > beforePrint, "the receipt at the printer", 30000);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await page.lines(), 1);
  await demo.faults({ delays: {} });

  // 3. That cart's answer is lost; the cashier clears it knowingly and sells the same product
  //    again: a new key, so the store holds two sales.
  const beforeLost = await counts();
  await page.openPayment();
  await loseNextAnswer("/go-api/pos/sales");
  await lostPress(() => page.keys(Keys.ctrlEnter), "sales", "the lost sale");
  await page.keys(Keys.escape);
  await waitFor(async () => !(await page.visible("#payment-title")), "the payment dialog closed");
  await page.keys("\uE009\uE017\uE000"); // Ctrl+Delete
  await waitFor(() => page.visible("#intent-unknown-title"), "the question about the unknown sale");
  assert.match(await page.textOf(".dialog"), /Transaksi sebelumnya mungkin sudah tersimpan di toko\./);
  await page.press("Lanjutkan sebagai transaksi baru");
  await waitFor(() => page.button("Ya (Enter)").then(() => true, () => false), "the clear-cart confirmation");
  await page.press("Ya (Enter)");
  await waitFor(async () => (await page.lines()) === 0, "the cleared cart");
  await page.scan("8991000000218");
  await page.openPayment();
  await page.keys(Keys.ctrlEnter);
  await page.saleDone();
  assert.equal((await counts()).sales, beforeLost.sales + 2);

  // 4. "Tambah Uang" whose answer is lost, saved again from the same dialog: added once.
  const beforeCash = await counts();
  await page.keys(Keys.f11);
  await page.press("Uang Kasir");
  await waitFor(() => page.visible("#add-cash-title"), "the add-cash dialog");
  await app.type(await app.find('input[name="add-amount"]'), "50000");
  await loseNextAnswer("/go-api/pos/register/add-cash");
  await lostPress(async () => app.type(await app.find('input[name="add-amount"]'), Keys.enter), "register_cash", "the addition");
  assert.equal(await page.visible("#add-cash-title"), true);
  await page.keys(Keys.enter);
  await page.waitNotice(/berhasil ditambahkan/, "the addition", 15000);
  assert.equal((await counts()).register_cash, beforeCash.register_cash + 1);
  await page.keys(Keys.escape);

  // 5. An expense whose answer is lost, saved again: stored once.
  await page.fillWages(25000);
  const beforeExpense = await counts();
  await loseNextAnswer("/go-api/expenses");
  await lostPress(() => page.press("Simpan Pengeluaran"), "expenses", "the expense");
  await page.press("Simpan Pengeluaran");
  await page.waitNotice(/Pengeluaran berhasil disimpan\./, "the expense", 15000);
  assert.equal((await counts()).expenses, beforeExpense.expenses + 1);

  // 6. A debt collected from the sales layer whose answer is lost, saved again: booked once.
  await page.scan("8991000000355");
  await page.chooseCustomer("Budi", "Warung Budi Santoso");
  await page.openPayment();
  await page.keys(Keys.alt(0));
  await waitFor(async () => (await app.execute(`return document.querySelector('input[name="due-date"]')?.value ?? "";`)) !== "", "the due date");
  await page.keys(Keys.ctrlEnter);
  await page.saleDone();
  await page.keys(Keys.f4);
  const creditSale = await page.saleRowOf("Budi Santoso");
  assert.ok(creditSale, "the credit sale in the list");
  const beforePayment = await counts();
  await app.execute(`document.querySelector('[data-sale-id="${creditSale}"] button[title="Tambah pembayaran"]').click(); return null;`);
  await waitFor(() => page.visible('input[name="sale-amount"]'), "the collection form");
  await loseNextAnswer(`/go-api/sales/${creditSale}/payments`);
  await lostPress(() => page.keys(Keys.enter), "payments", "the payment");
  await page.keys(Keys.enter);
  await page.waitNotice(/Pembayaran penjualan berhasil disimpan\./, "the collected payment", 15000);
  assert.equal((await counts()).payments, beforePayment.payments + 1);
  await page.keys(Keys.escape);

  // 7. "Tutup Kasir" whose answer is lost, pressed again: the register is closed once and the gate shows.
  await page.keys(Keys.f11);
  await page.press("Tutup Kasir");
  await waitFor(() => page.visible('input[name="close-cash"]'), "the close dialog");
  await loseNextAnswer("/go-api/pos/register/close");
  const closedBefore = await closedRegisters();
  await app.type(await app.find('input[name="close-cash"]'), Keys.enter);
  await waitFor(async () => (await closedRegisters()) === closedBefore + 1, "the close committed", 20000);
  await waitFor(async () => !(await busy()), "the close given up", 20000);
  assert.equal(await page.visible("#gate-title"), false);
  await app.type(await app.find('input[name="close-cash"]'), Keys.enter);
  await waitFor(() => page.visible("#gate-title"), "the register gate after the close", 15000);
  assert.equal((await counts()).registers, start.registers);
  assert.equal(await closedRegisters(), closedBefore + 1);
  console.log("money scenario passed");
} catch (failure) {
  await page?.shot("failure").catch(() => undefined);
  throw failure;
} finally {
  await app?.quit().catch(() => undefined);
  demo.stop();
  emulator.stop();
}

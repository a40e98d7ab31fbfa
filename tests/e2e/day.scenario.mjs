// A cashier's whole day against the demo store and the ESC/POS emulator,
// with access tokens that expire every few seconds all day long:
// sign in, open the register, choose the printer; three products paid in cash
// and by transfer (proof and verified mutation), receipt printed; a second
// cart interrupted by a crash (kill -9) and restored, then held; a third sale;
// the second resumed and sold on credit; the credit collected from the sales
// layer and its receipt reprinted from the sale's detail by Ctrl+P; an
// expense; "Tutup Kasir" cancelled by Enter on "Batal", then the register
// closed with its summary printed; logout.
// (Camera decoding is covered on real code pictures in the client's unit
// tests: a page script cannot hand the web view a camera of its own.)
import assert from "node:assert/strict";
import { copyFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { emulatorPrinter, startEmulator } from "./emulator.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const root = new URL("../..", import.meta.url).pathname;
const emulator = await startEmulator("day");
const jobs = emulator.jobs;
const demo = await startDemoStore();
const info = demo.info;
const env = { SARIVO_EXTRA_CA_CERTS: info.ca };
let app;
let page;

const rasterJobs = () => jobs.filter((j) => /raster \d+x\d+/.test(j)).length;
const printed = async (before, what) => {
  await waitFor(() => rasterJobs() > before, what, 30000);
};
const payTotal = async () => Number((await page.textOf('[data-total="pay"]')).replace(/\D/g, ""));
const sendWithKeys = async () => {
  const before = rasterJobs();
  await page.keys(Keys.ctrlEnter);
  await page.saleDone();
  await printed(before, "the receipt at the printer");
};

try {
  // Every access token of this day lives three seconds: the app renews them as it goes.
  await demo.faults({ access_ttl: 3 });
  app = await startApp({ env });
  page = cashierPage(app, "day");
  await page.signIn(info);
  await page.openRegister(200000);
  await page.closeCatalog();
  await page.choosePrinter(emulatorPrinter);

  // 1. Three products, paid 5,000 in cash and the rest by a verified transfer with its proof.
  for (const code of ["8991000000072", "8991000000140", "8991000000218"]) await page.scan(code);
  assert.equal(await page.lines(), 3);
  await new Promise((r) => setTimeout(r, 500)); // the last line painted
  await page.shot("counter-mid-sale");
  const total = await payTotal();
  await page.openPayment();
  await page.keys(Keys.alt(4));
  await waitFor(async () => (await page.textOf('[data-total="paid"]')) === "Rp5.000", "5,000 in cash");
  await page.keys(Keys.alt("a"));
  await waitFor(() => page.visible('select[name="method-1"]'), "a second payment row");
  await page.choose('select[name="method-1"]', "TRANSFER BCA");
  await app.type(await app.find('input[name="amount-1"]'), String(total - 5000));
  await waitFor(async () => (await page.textOf('[data-total="balance"]')) === "Rp0", "nothing left to pay");
  await demo.mutation({ bank: "TRANSFER BCA", amount: total - 5000, sender_name: "ARIF BUDIMAN" });
  await app.type(await app.find('input[aria-label="Nama pengirim"]'), "ARIF BUDIMAN");
  await page.press("Cek Mutasi");
  await waitFor(() => page.button("Mutasi Ditemukan").then(() => true, () => false), "the verified mutation");
  const proof = join(tmpdir(), `sarivo-day-proof-${process.pid}.png`);
  writeFileSync(
    proof,
    Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64"),
  );
  await app.type(await app.find('input[name="proof-1"]'), proof);
  await waitFor(async () => /Bukti: sarivo-day-proof/.test(await page.textOf(".payment")), "the proof");
  await page.shot("split-payment");
  const start = await demo.counts();
  await sendWithKeys();
  assert.equal((await demo.counts()).sales, start.sales + 1);

  // 2. The second cart is cut short by a crash; after the restart it is all there, and is held.
  await page.scan("8991000000287");
  await page.scan("8991000000072");
  await new Promise((r) => setTimeout(r, 400)); // past the cart's write delay
  await app.crash();
  app = await startApp({ env });
  page = cashierPage(app, "day-restart");
  await waitFor(async () => (await page.lines()) === 2, "the restored second cart");
  await page.keys(Keys.f7);
  await waitFor(() => page.visible("#hold-title"), "the hold confirmation");
  await page.keys(Keys.enter);
  await page.waitNotice(/Bill berhasil disimpan ke Open Order\./, "the hold notice");
  assert.equal((await demo.counts()).open_orders, 1);

  // 3. The next customer pays the prefilled total in cash, from the keyboard.
  await page.scan("8991000000355");
  await page.openPayment();
  await sendWithKeys();

  // 4. The second cart comes back and is sold on credit to a customer with terms.
  await page.keys(Keys.f8);
  await waitFor(() => page.visible("[data-order-id]"), "the open order");
  await page.keys(Keys.enter);
  await page.waitNotice(/dimuat ke cart\./, "the resumed order");
  assert.equal(await page.lines(), 2);
  await page.chooseCustomer("Budi", "Warung Budi Santoso");
  await page.openPayment();
  await page.keys(Keys.alt(0));
  await waitFor(async () => (await app.execute(`return document.querySelector('input[name="due-date"]')?.value ?? "";`)) !== "", "the due date");
  await sendWithKeys();
  assert.equal((await demo.counts()).open_orders, 0);

  // 5. The debt is collected from the sales layer.
  await page.keys(Keys.f4);
  const creditSale = await page.saleRowOf("Budi Santoso");
  assert.ok(creditSale, "the credit sale in the list");
  const paymentsBefore = (await demo.counts()).payments;
  await page.collectPayment(creditSale);
  assert.equal((await demo.counts()).payments, paymentsBefore + 1);
  // Its detail, opened from the list, takes the focus: Ctrl+P there reprints the receipt.
  const beforeReprint = rasterJobs();
  await app.execute(`document.querySelector('[data-sale-id="${creditSale}"] strong').click(); return null;`);
  await waitFor(async () => /Rincian pembayaran/.test((await page.textOf(".sale-detail")) ?? ""), "the sale detail");
  await waitFor(() => app.execute(`return document.activeElement?.classList.contains("sale-detail") ?? false;`), "the focused detail");
  await page.keys("\uE009p\uE000");
  await printed(beforeReprint, "the reprint at the printer");
  await page.keys(Keys.escape);
  await waitFor(async () => !(await page.visible(".sale-detail")), "the detail to close");
  await page.keys(Keys.f4);

  // 6. Wages paid from the till.
  const expensesBefore = (await demo.counts()).expenses;
  await page.fillWages(25000);
  await app.type(await app.find('input[name="reference"]'), Keys.enter);
  await page.waitNotice(/Pengeluaran berhasil disimpan\./, "the expense notice");
  assert.equal((await demo.counts()).expenses, expensesBefore + 1);

  // 7. The register is closed with the expected cash; its summary is printed.
  await page.keys(Keys.f11);
  await waitFor(async () => /Perkiraan Kas/.test((await page.textOf(".register-layer")) ?? ""), "the register layer");
  await page.press("Tutup Kasir");
  await waitFor(() => page.visible("#close-register-title"), "the close dialog");
  // Enter with the focus on "Batal" is Batal's: nothing is closed or printed.
  const beforeCancel = rasterJobs();
  await app.execute(
    `[...document.querySelector("#close-register-title").closest("form").querySelectorAll("button")].find((b) => b.textContent.trim() === "Batal").focus(); return null;`,
  );
  await page.keys(Keys.enter);
  await waitFor(async () => !(await page.visible("#close-register-title")), "the close dialog to be cancelled");
  await new Promise((r) => setTimeout(r, 800));
  assert.equal(rasterJobs(), beforeCancel);
  assert.equal(await page.visible("#gate-title"), false);
  // The store still has it open: the register layer reads it again.
  await page.keys(Keys.f11);
  await waitFor(async () => /Perkiraan Kas/.test((await page.textOf(".register-layer")) ?? ""), "the register layer again");
  assert.equal(await app.execute(`return document.querySelector(".shell").dataset.registerOpen;`), "true");
  await page.press("Tutup Kasir");
  await waitFor(() => page.visible("#close-register-title"), "the close dialog");
  const beforeClose = rasterJobs();
  await page.keys(Keys.enter);
  await page.waitNotice(/Kasir berhasil ditutup dan struk dicetak\./, "the close notice", 30000);
  await printed(beforeClose, "the register summary");
  await waitFor(() => page.visible("#gate-title"), "the gate after closing");
  await page.shot("closed");

  // 8. Logout from the gate; the session never lapsed although every token did.
  // (The bar behind the gate has a "Logout" of its own.)
  const gateLogout = await app.execute(
    `return [...document.querySelector("#gate-title").closest("form").querySelectorAll("button")].find((b) => b.textContent.trim() === "Logout");`,
  );
  await app.click(Object.values(gateLogout)[0]);
  await waitFor(() => page.visible('form[aria-label="Masuk"]'), "the sign-in view");
  const end = await demo.counts();
  assert.ok(end.refreshes > 0, "access tokens were renewed during the day");
  assert.equal(end.sales, start.sales + 3);
  assert.equal(rasterJobs(), 5);
  // The README's picture of the counter, renewed by every run.
  copyFileSync(join(root, "build/e2e-artifacts/day/01-counter-mid-sale.png"), join(root, "build/e2e-artifacts/counter.png"));
  console.log(jobs.join("\n"));
  console.log(`tokens renewed: ${end.refreshes}`);
  console.log("day scenario passed");
} catch (failure) {
  await page?.shot("failure").catch(() => undefined);
  console.error(jobs.join("\n"));
  throw failure;
} finally {
  await app?.quit().catch(() => undefined);
  demo.stop();
  emulator.stop();
}

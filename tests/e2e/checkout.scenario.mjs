// Checkout end to end against the demo store: a sale whose answer is lost
// (committed, answer dropped) and a crash before the retry stays one sale;
// a transfer with proof and a verified mutation; a sale on credit that needs
// the customer's phone; hold, resume into a full cart, and sell (a code typed
// into the payment's amount box with its Enter sells nothing).
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const demo = await startDemoStore();
const info = demo.info;
const env = { SARIVO_EXTRA_CA_CERTS: info.ca };
const { ctrlEnter } = Keys;
const alt0 = Keys.alt(0);
let app;
let page;

try {
  app = await startApp({ env });
  page = cashierPage(app, "checkout");
  await page.signIn(info);
  await page.openRegister(100000);
  await page.closeCatalog();

  // 1. The store commits the sale but the answer is lost; the app then crashes.
  await page.scan("8991000000072");
  await page.openPayment();
  assert.equal(await page.textOf('[data-total="balance"]'), "Rp0");
  await demo.faults({ drop_next: 1, drop_path: "/go-api/pos/sales" });
  await page.keys(ctrlEnter);
  await waitFor(
    async () => (await page.textOf(".payment [data-action=process-payment]")) === "Proses Pembayaran" && (await page.notice()) !== "",
    "the failed send",
  );
  assert.equal((await demo.counts()).sales, 1);
  assert.equal(await page.visible("#payment-title"), true);
  // The failed save hands the button back: the cashier can send again.
  assert.equal(await app.execute(`return document.querySelector(".payment [data-action=process-payment]").disabled;`), false);
  await page.shot("answer-lost");
  await app.crash();

  // 2. After the restart the same sale is sent with the same key: still one sale.
  app = await startApp({ env });
  page = cashierPage(app, "checkout-restart");
  await waitFor(async () => (await page.lines()) === 1, "the restored cart");
  await page.openPayment();
  await page.keys(ctrlEnter);
  await page.saleDone();
  assert.equal((await demo.counts()).sales, 1);
  assert.equal(await app.execute(`return document.activeElement?.dataset.keyRole ?? "";`), "product-search");

  // 3. A transfer with a proof and a verified bank mutation.
  await page.scan("8991000000140");
  const total = Number((await page.textOf('[data-total="pay"]')).replace(/\D/g, ""));
  await demo.mutation({ bank: "TRANSFER BCA", amount: total, sender_name: "TARI WULAN" });
  await page.openPayment();
  await page.choose('select[name="method-0"]', "TRANSFER BCA");
  await waitFor(() => page.visible(".mutation"), "the mutation block");
  assert.match(await page.textOf(".payment"), /Bukti pembayaran wajib dilampirkan untuk metode selain cash\./);
  assert.equal(await app.execute(`return document.querySelector(".payment [data-action=process-payment]").disabled;`), true);
  await app.type(await app.find('input[aria-label="Nama pengirim"]'), "TARI WULAN");
  await page.press("Cek Mutasi");
  await waitFor(() => page.button("Mutasi Ditemukan").then(() => true, () => false), "the verified mutation");
  const proof = join(tmpdir(), `sarivo-proof-${process.pid}.png`);
  writeFileSync(
    proof,
    Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64"),
  );
  await app.type(await app.find('input[name="proof-0"]'), proof);
  await waitFor(async () => /Bukti: sarivo-proof/.test(await page.textOf(".payment")), "the proof");
  await page.shot("transfer-ready");
  const paymentsBefore = (await demo.counts()).payments;
  await page.keys(ctrlEnter);
  await page.saleDone();
  assert.equal((await demo.counts()).payments, paymentsBefore + 1);

  // 4. On credit for a customer whose stored number is wrong: a short number and a number of
  //    another customer are refused, a fresh one passes, is stored, and the sale carries a due date.
  await page.chooseCustomer("Rahmat", "Toko Rahmat");
  await page.scan("8991000000072");
  await page.openPayment();
  await page.keys(alt0);
  await waitFor(() => page.visible('input[name="credit-phone"]'), "the phone box");
  assert.notEqual(await app.execute(`return document.querySelector('input[name="due-date"]').value;`), "");
  const phone = await app.find('input[name="credit-phone"]');
  const submitDisabled = () => app.execute(`return document.querySelector(".payment [data-action=process-payment]").disabled;`);
  await app.type(phone, Keys.clearField);
  await app.type(phone, "0812");
  assert.equal(await submitDisabled(), true);
  await app.type(phone, Keys.clearField);
  await app.type(phone, "+62 812-3000-0000");
  await waitFor(async () => /sudah digunakan pelanggan lain/.test((await page.textOf(".payment")) ?? ""), "the taken number");
  assert.equal(await submitDisabled(), true);
  await app.type(phone, Keys.clearField);
  await app.type(phone, "081298765000");
  await waitFor(async () => !(await submitDisabled()), "the phone to pass");
  await page.shot("credit-ready");
  const salesBefore = (await demo.counts()).sales;
  await page.keys(ctrlEnter);
  await page.saleDone();
  assert.equal((await demo.counts()).sales, salesBefore + 1);

  // 4b. The sales layer: the credit sale's detail, then its debt collected in cash.
  await page.keys(Keys.f4);
  const creditRow = await page.saleRowOf("Rahmat Hidayat");
  assert.ok(creditRow, "the credit sale in the list");
  await app.execute(`document.querySelector('[data-sale-id="${creditRow}"] strong').click(); return null;`);
  await waitFor(async () => /Rincian pembayaran/.test((await page.textOf(".sale-detail")) ?? ""), "the sale detail");
  await page.shot("sale-detail");
  await page.keys(Keys.escape);
  await waitFor(async () => !(await page.visible(".sale-detail")), "the detail to close");
  const paymentsBeforeCollect = (await demo.counts()).payments;
  await page.collectPayment(creditRow);
  assert.equal((await demo.counts()).payments, paymentsBeforeCollect + 1);
  await page.keys(Keys.f4);

  // 5. Hold, fill the cart again, resume the held order over it, sell it: the open order is gone.
  await page.scan("8991000000140");
  await page.keys(Keys.f7);
  await waitFor(() => page.visible("#hold-title"), "the hold confirmation");
  await page.keys(Keys.enter);
  await waitFor(async () => /Bill berhasil disimpan ke Open Order\./.test(await page.notice()), "the hold notice");
  assert.equal(await page.lines(), 0);
  assert.equal((await demo.counts()).open_orders, 1);
  await page.scan("8991000000072");
  await page.keys(Keys.f8);
  await waitFor(() => page.visible("[data-order-id]"), "the open order");
  await page.shot("open-orders");
  await page.keys(Keys.enter);
  await waitFor(async () => /dimuat ke cart\./.test(await page.notice()), "the resumed order");
  assert.deepEqual(
    await app.execute(`return [...document.querySelectorAll(".cart-line strong")].map((s) => s.textContent);`),
    ["Gula Pasir Sari"],
  );
  await page.openPayment();
  // A scanner's code typed into the amount box, with its Enter: no sale.
  const amountBox = await app.find('input[name="amount-0"]');
  const prefilled = await app.execute(`return document.querySelector('input[name="amount-0"]').value;`);
  const salesBeforeEnter = (await demo.counts()).sales;
  await app.click(amountBox);
  await app.type(amountBox, Keys.clearField);
  await app.type(amountBox, `8991000000072${Keys.enter}`);
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(await page.visible("#payment-title"), true);
  assert.equal((await demo.counts()).sales, salesBeforeEnter);
  assert.equal(await page.lines(), 1);
  await app.type(amountBox, Keys.clearField);
  await app.type(amountBox, prefilled);
  await page.keys(ctrlEnter);
  await page.saleDone();
  assert.equal((await demo.counts()).open_orders, 0);
  await page.keys(Keys.f8);
  await waitFor(async () => /Belum ada open order\./.test((await page.textOf(".open-orders")) ?? ""), "the empty list");
  console.log("checkout scenario passed");
} catch (failure) {
  await page?.shot("failure").catch(() => undefined);
  throw failure;
} finally {
  await app?.quit().catch(() => undefined);
  demo.stop();
}

// Receipts end to end: the printer chosen in "Perangkat Kasir" is the ESC/POS
// emulator on 127.0.0.1:9100; a sale prints one raster job as wide as the
// roll (58 mm: 384 dots, 80 mm: 640 dots), and the drawer test kicks the drawer.
import assert from "node:assert/strict";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { emulatorPrinter, startEmulator } from "./emulator.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const emulator = await startEmulator("receipts");
const jobs = emulator.jobs;
const demo = await startDemoStore();
const info = demo.info;
let app;
let page;

const notice = () => page.notice();
const sell = async (code) => {
  await page.scan(code);
  await page.openPayment();
  // Keyboard only: Alt+7 is 50,000 in cash (its first press replaces the prefilled total), Ctrl+Enter pays.
  await page.keys(Keys.alt(7));
  await waitFor(async () => (await page.textOf('[data-total="paid"]')) === "Rp50.000", "the quick cash");
  await page.keys(Keys.ctrlEnter);
};

try {
  app = await startApp({ env: { SARIVO_EXTRA_CA_CERTS: info.ca } });
  page = cashierPage(app, "receipts");
  await page.signIn(info);
  await page.openRegister(100000);
  await page.closeCatalog();

  // The printer dialog is reached from "Gudang & Biller".
  await page.press("Gudang dan biller");
  await waitFor(() => page.visible("#warehouse-title"), "the warehouse dialog");
  await page.press("Pengaturan printer");
  await waitFor(() => page.visible("#printer-title"), "the printer dialog");
  await waitFor(
    () => app.execute(`return [...document.querySelectorAll('select[name="printer"] option')].some((o) => o.value === ${JSON.stringify(emulatorPrinter)});`),
    "the emulator in the list",
  );
  await page.choose('select[name="printer"]', emulatorPrinter);
  assert.equal(await app.execute(`return localStorage.getItem("sarivo-printer");`), emulatorPrinter);
  await page.press("Tes cash drawer");
  await waitFor(async () => /Cash drawer dibuka\./.test(await notice()), "the drawer notice");
  await waitFor(() => jobs.some((j) => j.includes("drawer")), "the drawer pulse at the emulator");
  await page.shot("printer-dialog");
  await page.keys(Keys.escape);
  await waitFor(async () => !(await page.visible("#printer-title")), "the printer dialog to close");

  // 58 mm: a sale prints one 384-dot picture.
  await sell("8991000000072");
  await waitFor(async () => /berhasil dikirim ke printer\./.test(await notice()), "the printed notice", 30000);
  await waitFor(() => jobs.some((j) => /raster 384x\d+/.test(j)), "a 384-dot raster job");
  assert.equal(await app.execute(`return document.querySelectorAll(".cart-line").length;`), 0);

  // 58 mm, a cooperative with a 78-character name and a 62-character serial
  // number: its receipt still prints as a 384-dot picture, and so does its reprint.
  const cooperative = "Koperasi Serba Usaha Karyawan Perkebunan Nusantara Sejahtera Abadi Makmur Jaya";
  const serial = "SN-7F3A9C21-4B8E-4D2A-9E61-0C5B7A3D8F14-UNIT-0001234567890-IDN";
  assert.equal(cooperative.length, 78);
  assert.equal(serial.length, 62);
  if (await page.visible(".notice")) await page.press("Tutup notifikasi");
  await page.press("Tambah customer");
  await waitFor(() => page.visible("#new-customer-title"), "the customer form");
  for (const [name, value] of [
    ["company", "KSU Nusantara"],
    ["name", cooperative],
    ["phone", "081377712345"],
    ["address", "Jl. Kebun Raya 1"],
    ["city", "Garut"],
  ]) {
    await app.type(await app.find(`input[name="${name}"]`), value);
  }
  await page.press("Simpan Customer");
  await waitFor(async () => !(await page.visible("#new-customer-title")), `the customer form to close (${await notice()})`);
  // The counter shows the company; the store prints the customer's name.
  await waitFor(
    async () => (await app.execute(`return document.querySelector(".customer-field").value;`)) === "KSU Nusantara",
    "the cooperative chosen",
  );
  await app.execute(`localStorage.setItem("sarivo-pos-add-product-mode", "edit"); return null;`);
  await page.keys(Keys.f1);
  await app.type(await app.find(".product-search"), `8991000000072${Keys.enter}`);
  await waitFor(() => page.visible("#line-editor-title"), "the line editor");
  await app.type(await app.find('input[name="serialNo"]'), serial);
  await page.keys(Keys.enter);
  await waitFor(async () => !(await page.visible("#line-editor-title")), "the editor to close");
  await app.execute(`localStorage.removeItem("sarivo-pos-add-product-mode"); return null;`);
  await waitFor(async () => (await page.lines()) === 1, "the line with its serial");
  const longJobs = () => jobs.filter((j) => j.includes("raster")).length;
  const beforeLong = longJobs();
  await page.openPayment();
  await page.keys(Keys.alt(7));
  await waitFor(async () => (await page.textOf('[data-total="paid"]')) === "Rp50.000", "the quick cash");
  await page.keys(Keys.ctrlEnter);
  await waitFor(async () => /berhasil dikirim ke printer\./.test(await notice()), "the long-named receipt's notice", 30000);
  await waitFor(() => longJobs() > beforeLong, "the long-named receipt at the printer");
  assert.match(jobs.filter((j) => j.includes("raster")).at(-1), /raster 384x\d+/);
  const sold = (await demo.counts()).sales;
  await page.keys(Keys.f4);
  const longSale = await page.saleRowOf(cooperative.slice(0, 40));
  assert.ok(longSale, "the cooperative's sale in the list");
  const beforeReprint = longJobs();
  await app.execute(`document.querySelector('[data-sale-id="${longSale}"] button[title="Cetak ulang struk"]').click(); return null;`);
  await waitFor(async () => /berhasil dikirim ke printer\./.test(await notice()), "the reprint notice", 30000);
  await waitFor(() => longJobs() > beforeReprint, "the reprint at the printer");
  assert.match(jobs.filter((j) => j.includes("raster")).at(-1), /raster 384x\d+/);
  assert.equal((await demo.counts()).sales, sold, "a reprint books nothing");
  await page.shot("long-name-reprinted");
  await page.keys(Keys.f4);
  await waitFor(async () => !(await page.visible(".sales-layer")), "the sales layer to close");

  // 80 mm, chosen in the settings layer: 640 dots.
  await page.keys(Keys.f12);
  await waitFor(() => page.visible('select[name="paper"]'), "the settings layer");
  await page.choose('select[name="paper"]', "80");
  await page.shot("settings");
  await page.keys(Keys.f12);
  await sell("8991000000140");
  await waitFor(() => jobs.some((j) => /raster 640x\d+/.test(j)), "a 640-dot raster job", 30000);
  const heights = jobs.filter((j) => j.includes("raster")).map((j) => Number(/raster \d+x(\d+)/.exec(j)[1]));
  assert.ok(heights.every((h) => h > 300 && h < 3000), `receipt heights ${heights}`);
  await page.shot("printed");

  // An expense paid from the till: wages take an employee as the note; the amount is grouped as typed.
  const expensesBefore = (await demo.counts()).expenses;
  await page.fillWages(15000);
  assert.equal(await app.execute(`return document.querySelector('input[name="amount"]').value;`), "15.000");
  await app.type(await app.find('input[name="reference"]'), Keys.enter);
  await waitFor(async () => /Pengeluaran berhasil disimpan\./.test(await notice()), "the expense notice");
  assert.equal((await demo.counts()).expenses, expensesBefore + 1);

  // The register: F11 shows the server's figures; closing prints the summary picture and shows the gate.
  await page.keys(Keys.f11);
  await waitFor(async () => /Perkiraan Kas/.test((await page.textOf(".register-layer")) ?? ""), "the register layer");
  await waitFor(async () => /Kas Awal/.test((await page.textOf(".register-layer")) ?? ""), "the cash history");
  await page.shot("register-layer");
  await page.press("Tutup Kasir");
  await waitFor(() => page.visible("#close-register-title"), "the close dialog");
  const cash = await app.find('input[name="close-cash"]');
  await app.type(cash, Keys.clearField);
  await app.type(cash, "50000");
  assert.ok(Number(await app.execute(`return document.querySelector("[data-difference]").dataset.difference;`)) < 0);
  const before = jobs.length;
  await page.keys(Keys.enter);
  await waitFor(async () => /Kasir berhasil ditutup dan struk dicetak\./.test(await notice()), "the close notice", 30000);
  await waitFor(() => page.visible("#gate-title"), "the gate after closing");
  await waitFor(() => jobs.length > before && /raster 640x\d+/.test(jobs.at(-1)), "the summary picture");
  await page.shot("closed");
  // No expense without an open register: F9 keeps the gate.
  await app.execute(`document.querySelector('input[name="opening-cash"]').blur(); return null;`);
  await page.keys(Keys.f9);
  assert.equal(await page.visible("#expense-title"), false);
  // The settings outlive a restart.
  await app.quit();
  app = await startApp({ env: { SARIVO_EXTRA_CA_CERTS: info.ca } });
  page = cashierPage(app, "receipts-restart");
  await waitFor(() => page.visible("#gate-title"), "the gate after the restart");
  assert.equal(await app.execute(`return localStorage.getItem("sarivo-receipt-paper");`), "80");
  assert.equal(await app.execute(`return localStorage.getItem("sarivo-printer");`), emulatorPrinter);
  console.log(jobs.join("\n"));
  console.log("receipts scenario passed");
} catch (failure) {
  await page?.shot("failure").catch(() => undefined);
  console.error(jobs.join("\n"));
  throw failure;
} finally {
  await app?.quit().catch(() => undefined);
  demo.stop();
  emulator.stop();
}

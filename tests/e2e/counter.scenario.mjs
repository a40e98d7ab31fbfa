// The counter end to end against the demo store: a scanner typing a barcode,
// a search list, a scan over the rows of a search, the catalog (filter, Enter, featured star across a reload),
// merging and units, the quantity box, a new customer, and a crash (SIGKILL)
// that must not lose the cart or the customer.
import assert from "node:assert/strict";
import { setTimeout as sleep } from "node:timers/promises";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const demo = await startDemoStore();
const info = demo.info;
const env = { SARIVO_EXTRA_CA_CERTS: info.ca };
let app;
let page;

const cartLines = (page) =>
  page.app.execute(
    `return [...document.querySelectorAll(".cart-line")].map((l) => ({
       name: l.querySelector("strong").textContent,
       detail: l.querySelector(".detail").textContent,
       qty: l.querySelector("input.qty").value,
       labels: [...l.querySelectorAll(".label")].map((x) => x.textContent),
     }));`,
  );
const searchBox = (page) => page.app.find(".product-search");
const notice = (page) => page.textOf(".notice-region");

try {
  app = await startApp({ env });
  page = cashierPage(app, "counter");
  await page.signIn(info);
  await page.openRegister(100000);

  // The warehouse was chosen: the catalog opens by itself and fills.
  await waitFor(() => page.visible(".product-card"), "the catalog's cards");
  assert.match(await page.textOf("[data-catalog-count]"), /^\d+ produk$/);
  await page.shot("catalog-opened");

  // 1. A scanner types the code and Enter at once: exactly one line.
  await page.keys(Keys.f1);
  await app.type(await searchBox(page), `8991000000072${Keys.enter}`);
  await waitFor(async () => (await cartLines(page)).length === 1, "the scanned line");
  await sleep(600);
  let lines = await cartLines(page);
  assert.equal(lines.length, 1);
  assert.deepEqual([lines[0].name, lines[0].qty], ["Beras Sari", "1"]);
  assert.equal(await app.execute(`return document.activeElement?.dataset.keyRole ?? "";`), "product-search");

  // 2. Two characters of a name: a list of rows; Escape clears the rows only.
  await app.type(await searchBox(page), "Gu");
  await waitFor(async () => (await app.execute(`return document.querySelectorAll("#product-results li").length;`)) >= 2, "rows");
  await page.shot("search-rows");
  await page.keys(Keys.escape);
  await waitFor(async () => !(await page.visible("#product-results")), "the rows to clear");
  assert.equal(await app.execute(`return document.querySelector(".product-search").value;`), "Gu");
  await app.type(await searchBox(page), Keys.clearField);

  // 2b. "gula" rows show; a scanner then types another product's code over
  //     the selected text, 10 ms a key, with its Enter 10 ms after the last
  //     digit (before the code's search would have run): the scanned product
  //     is the only new line, never the active "gula" row.
  await app.type(await searchBox(page), "gula");
  await waitFor(async () => (await app.execute(`return document.querySelectorAll("#product-results li").length;`)) >= 2, "the gula rows");
  const beforeScan = await cartLines(page);
  await app.execute(`const box = document.querySelector(".product-search"); box.focus(); box.select(); return null;`);
  await page.scanAtSpeed("8991000000287");
  await waitFor(async () => (await cartLines(page)).length > beforeScan.length, "the scanned line");
  await sleep(600);
  lines = await cartLines(page);
  assert.equal(lines.length, beforeScan.length + 1, JSON.stringify(lines));
  assert.deepEqual([lines[0].name, lines[0].qty], ["Teh Celup Sari", "1"]);
  assert.equal(lines.filter((l) => /^Gula/.test(l.name)).length, 0);
  assert.equal(await app.execute(`return document.querySelector(".product-search").value;`), "");

  // 3. The catalog: F3 closes it, F3 opens it with the filter focused; Enter adds the active card.
  await page.keys(Keys.f3);
  await waitFor(async () => !(await page.visible(".catalog")), "the catalog to close");
  await page.keys(Keys.f3);
  await waitFor(() => app.execute(`return document.activeElement?.classList.contains("catalog-filter");`), "the filter box");
  await page.keys("Kopi Bubuk Sari");
  await waitFor(async () => (await page.textOf("[data-catalog-count]")) === "1 produk", "one card");
  await page.keys(Keys.enter);
  await waitFor(async () => (await cartLines(page)).some((l) => l.name === "Kopi Bubuk Sari"), "the catalog's line");

  // 4. Featured: the star shows at once and survives a reload of the list.
  await page.keys(Keys.clearField);
  await page.keys("Teh Celup Sari");
  await waitFor(async () => (await page.textOf("[data-catalog-count]")) === "1 produk", "the tea card");
  const cardId = await app.execute(`return document.querySelector(".product-card").dataset.productId;`);
  // Right-click the card and choose the entry in one step: the menu closes when
  // the window loses focus, which WebDriver's own calls may cause in between.
  // The menu opens at the pointer (the layer neither moves nor clips it).
  const menuOffset = await waitFor(
    () =>
      app.execute(
        `const card = document.querySelector(".product-card");
         const box = card.getBoundingClientRect();
         card.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: box.left + 10, clientY: box.top + 10 }));
         const entry = document.querySelector(".context-menu button");
         if (!entry || entry.textContent !== "Tambahkan ke Featured") return false;
         const menu = document.querySelector(".context-menu").getBoundingClientRect();
         entry.click();
         return [Math.round(menu.left - box.left - 10), Math.round(menu.top - box.top - 10)];`,
      ),
    "the featured menu",
  );
  assert.deepEqual(menuOffset, [0, 0]);
  await waitFor(async () => /Featured/.test(await notice(page)), "the featured notice");
  assert.match(await notice(page), /Teh Celup Sari ditambahkan ke Featured\./);
  // The filter was cleared; only cards in view are drawn, so filter for it again.
  const starred = async () => {
    await app.type(await app.find(".catalog-filter"), Keys.clearField);
    await app.type(await app.find(".catalog-filter"), "Teh Celup Sari");
    await waitFor(async () => (await page.textOf("[data-catalog-count]")) === "1 produk", "the tea card");
    return page.visible(`[data-product-id="${cardId}"] .star`);
  };
  assert.equal(await starred(), true);
  await page.shot("featured");
  await page.keys(Keys.f3);
  await page.keys(Keys.f3);
  await waitFor(() => page.visible(".product-card"), "the reloaded catalog");
  await sleep(500);
  assert.equal(await starred(), true);
  await page.keys(Keys.f3);

  // 5. The same product again merges on top; another unit is another line.
  await app.type(await searchBox(page), `8991000000072${Keys.enter}`);
  await waitFor(async () => (await cartLines(page))[0]?.qty === "2", "the merged line on top");
  assert.equal((await cartLines(page)).filter((l) => l.name === "Beras Sari").length, 1);
  await app.type(await searchBox(page), "Minyak Goreng Sari");
  await waitFor(async () => (await cartLines(page))[0]?.name === "Minyak Goreng Sari", "the oil line");
  await app.execute(`localStorage.setItem("sarivo-pos-add-product-mode", "edit"); return null;`);
  await app.type(await searchBox(page), "Minyak Goreng Sari");
  await waitFor(() => page.visible("#line-editor-title"), "the line editor");
  await page.keys(Keys.down);
  await waitFor(async () => (await app.execute(`return document.querySelector('select[name="unit"]').selectedIndex;`)) === 1, "the box unit");
  // "+" and "-" type into the serial number; elsewhere they step the quantity.
  const serial = await app.find('input[name="serialNo"]');
  await app.click(serial);
  await app.type(serial, "SN-001+");
  assert.equal(await app.execute(`return document.querySelector('input[name="serialNo"]').value;`), "SN-001+");
  assert.equal(await app.execute(`return document.querySelector('input[name="qty"]').value;`), "1");
  await page.shot("line-editor");
  await page.keys(Keys.enter);
  await waitFor(async () => !(await page.visible("#line-editor-title")), "the editor to close");
  await app.execute(`localStorage.removeItem("sarivo-pos-add-product-mode"); return null;`);
  lines = await cartLines(page);
  const oil = lines.filter((l) => l.name === "Minyak Goreng Sari");
  assert.equal(oil.length, 2, JSON.stringify(lines));
  assert.match(oil[0].detail, /\/ Box × 1 =/);
  assert.match(await app.execute(`return document.querySelector(".cart-line").textContent;`), /SN: SN-001\+/);

  // 6. 0 in a quantity box marks the line; leaving the box makes it 1.
  const qty = await app.find(".cart-line input.qty");
  await app.click(qty);
  await app.type(qty, Keys.clearField);
  await app.type(qty, "0");
  await waitFor(async () => (await cartLines(page))[0].labels.includes("Produk/qty tidak valid"), "the invalid mark");
  await page.keys(Keys.enter);
  await waitFor(async () => (await cartLines(page))[0].qty === "1", "quantity 1 after leaving");

  // 7. A new customer: an invalid phone is refused, a valid one is selected.
  // In the narrow window the notice lies over the customer row's buttons.
  if (await page.visible(".notice")) await page.press("Tutup notifikasi");
  await page.press("Tambah customer");
  await waitFor(() => page.visible("#new-customer-title"), "the customer form");
  const fill = async (name, value) => {
    const box = await app.find(`input[name="${name}"]`);
    await app.type(box, Keys.clearField);
    await app.type(box, value);
  };
  await fill("company", "Warung Uji");
  await fill("name", "Tari");
  await fill("phone", "0812345");
  await fill("address", "Jl. Uji 1");
  await fill("city", "Bandung");
  await page.keys(Keys.enter);
  await waitFor(async () => /Nomor HP\/WA harus diawali 08 dan minimal 10 digit\./.test(await notice(page)), "the phone refusal");
  await fill("phone", "+62 812-9876-5432");
  assert.equal(await app.execute(`return document.querySelector('input[name="phone"]').value;`), "081298765432");
  await page.keys(Keys.enter);
  await waitFor(async () => !(await page.visible("#new-customer-title")), "the form to close");
  assert.match(await notice(page), /Pelanggan berhasil ditambahkan dan dipilih\./);
  assert.equal(await app.execute(`return document.querySelector(".customer-field").value;`), "Warung Uji");

  // 8. A crash 300 ms after the last change loses nothing.
  await sleep(300);
  const before = await cartLines(page);
  await page.shot("before-crash");
  await app.crash();
  app = await startApp({ env });
  page = cashierPage(app, "counter-restart");
  await waitFor(async () => (await cartLines(page)).length === before.length, "the restored cart");
  assert.deepEqual(await cartLines(page), before);
  assert.equal(await app.execute(`return document.querySelector(".customer-field").value;`), "Warung Uji");
  assert.match(await notice(page), new RegExp(`${before.length} item cart dan pelanggan dipulihkan dari penyimpanan lokal\\.`));
  await page.shot("restored");

  // 9. A cart longer than the window beside the catalog: the cart and the catalog scroll inside
  //    the window, the page itself never does, so the checkout bar stays in view.
  await waitFor(() => page.visible(".product-card"), "the catalog beside the cart");
  const barcode = (id) => {
    const code = `899${100000000 + id * 7}`;
    const sum = [...code].reduce((s, d, n) => s + Number(d) * (n % 2 === 0 ? 1 : 3), 0);
    return code + String((10 - (sum % 10)) % 10);
  };
  // A product already in the cart adds to its line: each scan is waited for by the pieces in the cart.
  const pieces = async () => (await cartLines(page)).reduce((sum, l) => sum + Number(l.qty), 0);
  for (let id = 2; id <= 20; id++) {
    const before = await pieces();
    await app.type(await searchBox(page), `${barcode(id)}${Keys.enter}`);
    await waitFor(async () => (await pieces()) > before, `the line of product ${id}`);
  }
  const fit = await app.execute(`const bar = document.querySelector(".checkout-bar").getBoundingClientRect();
    const lines = document.querySelector(".cart-list").getBoundingClientRect();
    return [document.scrollingElement.scrollHeight, Math.round(bar.bottom), window.innerHeight, lines.height > window.innerHeight];`);
  assert.ok(fit[3], "the cart's lines are taller than the window");
  assert.ok(fit[0] <= fit[2] && fit[1] <= fit[2], `page height ${fit[0]}, checkout bar bottom ${fit[1]}, window ${fit[2]}`);
  await page.shot("long-cart-beside-catalog");
  console.log("counter scenario passed");
} catch (failure) {
  await page?.shot("failure").catch(() => undefined);
  const focused = await app?.execute(`const e = document.activeElement; return e ? e.outerHTML.slice(0, 200) : "";`).catch(() => "");
  console.error(`focused element at the failure: ${focused}`);
  throw failure;
} finally {
  await app?.quit().catch(() => undefined);
  demo.stop();
}

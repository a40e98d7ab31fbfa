// A tour of every screen, layer and dialog of the real app against the demo
// store, each pictured in the light and the dark theme into build/screens/
// (with index.json: name, caption and width of each, in tour order): the
// counter and its dialogs in the narrow 520 px window, the side layers in the
// 1040 px one. Along the way it checks what the pictures are meant to show
// (two bar rows, whole dates, aligned sales rows, a notice clear of the
// fields). Every wait has a deadline; a stop that cannot be reached fails the
// run with the picture of where it stood. With SARIVO_SCREENS_DOCS=1 it then
// renews docs/screens/ (palette PNGs, pngquant) and docs/screens.md.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createServer } from "node:https";
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import zlib from "node:zlib";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { bridgeCall, startApp, waitFor } from "./webdriver.mjs";

const root = new URL("../..", import.meta.url).pathname;
const out = process.env.SARIVO_SCREENS_DIR ?? join(root, "build/screens");
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

const demo = await startDemoStore();
const info = demo.info;
const env = { SARIVO_EXTRA_CA_CERTS: info.ca };
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
/** Ctrl with a key, Ctrl released after. */
const ctrl = (key) => `\uE009${key}\uE000`;
const taken = [];
let app;
let page;

/** A screenshot of the window as it is drawn now. */
async function capture() {
  // Drawn straight into its window (no GPU here), the web view takes a screenshot at its next
  // paint: one is brought about while it waits, else a still page would keep it waiting.
  await app.execute(`window.__shotNudges = [30, 200, 1000].map((ms) => setTimeout(() => {
      const root = document.documentElement.style;
      root.outline = root.outline === "" ? "1px solid transparent" : "";
    }, ms));
    return null;`);
  let timer;
  try {
    // WebDriver's own call has no deadline: a window that never paints again must not hang the tour.
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error("no screenshot within 30 s")), 30000);
    });
    return Buffer.from(await Promise.race([app.screenshot(), late]), "base64");
  } finally {
    clearTimeout(timer);
    await app.execute(`for (const t of window.__shotNudges ?? []) clearTimeout(t);
      document.documentElement.style.outline = "";
      return null;`);
  }
}

/** The picture of the view as it stands, once per theme, named `name-light.png` and `name-dark.png`. */
async function shot(name, caption) {
  const real = await app.execute(`return document.documentElement.dataset.theme ?? "light";`);
  try {
    for (const theme of ["light", "dark"]) {
      // The theme is the root's attribute and nothing else: set here, it draws as the setting does.
      await app.executeAsync(
        `const [theme, done] = arguments;
         document.documentElement.dataset.theme = theme;
         requestAnimationFrame(() => requestAnimationFrame(() => done(null)));`,
        [theme],
      );
      writeFileSync(join(out, `${name}-${theme}.png`), await capture());
    }
  } finally {
    await app.execute(`document.documentElement.dataset.theme = arguments[0]; return null;`, [real]);
  }
  taken.push({ name, caption, width: await app.execute(`return window.innerWidth;`) });
}

/** docs/screens/: the pictures as palette PNGs (a third of the size); docs/screens.md: the gallery. */
function renewDocs() {
  const docs = join(root, "docs/screens");
  rmSync(docs, { recursive: true, force: true });
  mkdirSync(docs, { recursive: true });
  for (const file of readdirSync(out).filter((f) => f.endsWith(".png"))) {
    const run = spawnSync(
      "pngquant",
      ["--quality=60-90", "--speed", "1", "--strip", "--output", join(docs, file), join(out, file)],
      {
        timeout: 60000,
      },
    );
    if (run.error || run.status !== 0) throw new Error(`pngquant ${file}: ${run.error ?? run.stderr}`);
  }
  const section = (title, views) => [
    `## ${title}`,
    "",
    ...views.flatMap((v) => [
      `### ${v.caption}`,
      "",
      ...["light", "dark"].map(
        (theme) =>
          `<img src="screens/${v.name}-${theme}.png" width="${v.width < 700 ? 300 : 440}" alt="${v.caption.replaceAll('"', "&quot;")} (${theme})">`,
      ),
      "",
    ]),
  ];
  const lines = [
    "# Screens",
    "",
    "Every screen, layer and dialog of the app as `scripts/screens` drives it against the demo store, light and dark.",
    "The counter and its dialogs are pictured in the narrow window the app keeps while no side layer is open (520 px);",
    "a side layer widens it to 1040 px. The end-to-end stage of `scripts/test` runs the same tour into `build/screens/`;",
    "`scripts/screens --docs` renews these pictures.",
    "",
    ...section(
      "The counter and its dialogs (520 px)",
      taken.filter((v) => v.width < 700),
    ),
    ...section(
      "Side layers and what opens over them (1040 px)",
      taken.filter((v) => v.width >= 700),
    ),
  ];
  writeFileSync(join(root, "docs/screens.md"), `${lines.join("\n").trimEnd()}\n`);
}

/** Hides the notice through its own close button (a script click: the focus stays where it is). */
async function dropNotice() {
  await app.execute(`document.querySelector('.notice-region button[aria-label="Tutup notifikasi"]')?.click(); return null;`);
}

/** Waits until `css` shows, then until the window's width has settled (a resize moves everything). */
async function settled(css, what) {
  await waitFor(() => page.visible(css), what);
  let last = "";
  await waitFor(async () => {
    const now = await app.execute(`return [window.innerWidth, window.innerHeight].join("x");`);
    const same = now === last;
    last = now;
    if (!same) await pause(150);
    return same;
  }, `${what}: a window that stands still`);
}

const narrow = () => app.execute(`return !document.querySelector(".side-layer") && window.innerWidth < 700;`);
const wide = () => app.execute(`return !!document.querySelector(".side-layer") && window.innerWidth >= 1000;`);

async function escapeFrom(css) {
  await page.keys(Keys.escape);
  await waitFor(async () => !(await page.visible(css)), `${css} to close`);
}

/** Rectangles of what `css` matches, as plain records. */
const boxes = (css) =>
  app.execute(
    `return [...document.querySelectorAll(arguments[0])].map((e) => {
       const r = e.getBoundingClientRect();
       return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
     });`,
    [css],
  );

/**
 * With a notice shown (and laid out, two frames on): how many fields the
 * cashier types in are on the counter, and which of them the notice covers.
 * Null while no notice shows.
 */
const noticeCovers = () =>
  app.executeAsync(
    `const done = arguments[0];
     requestAnimationFrame(() => requestAnimationFrame(() => {
       const notice = document.querySelector(".notice");
       if (!notice) return done(null);
       const n = notice.getBoundingClientRect();
       const fields = [...document.querySelectorAll(".customer-field, .product-search, .cart-line input")];
       const covered = fields.filter((f) => {
         const r = f.getBoundingClientRect();
         return r.left < n.right && n.left < r.right && r.top < n.bottom && n.top < r.bottom;
       });
       done({ fields: fields.length, covered: covered.map((f) => f.getAttribute("aria-label") ?? f.className) });
     }));`,
  );

/** The checkout bar holds its buttons in exactly two rows, none cut off by the bar's edge. */
async function barInTwoRows() {
  const rows = await app.execute(
    `return [...document.querySelectorAll(".checkout-bar .commands")].map((row) => {
       const bar = row.closest(".checkout-bar").getBoundingClientRect();
       const tops = new Set([...row.children].map((b) => Math.round(b.getBoundingClientRect().top)));
       const inside = [...row.children].every((b) => b.getBoundingClientRect().right <= bar.right + 0.5);
       return { lines: tops.size, inside };
     });`,
  );
  assert.deepEqual(rows, [
    { lines: 1, inside: true },
    { lines: 1, inside: true },
  ]);
}

/** Every date field of the layer is at least as wide as its whole date (a copy of it at its own width). */
async function datesWhole() {
  const widths = await app.execute(
    `return [...document.querySelectorAll('.side-layer input[type="date"]')].map((field) => {
       const copy = field.cloneNode();
       const own = { position: "absolute", visibility: "hidden", width: "auto", "min-width": "0", flex: "none" };
       for (const [key, value] of Object.entries(own)) copy.style.setProperty(key, value, "important");
       document.body.append(copy);
       const needed = copy.offsetWidth;
       copy.remove();
       return { needed, shown: field.offsetWidth };
     });`,
  );
  assert.ok(widths.length >= 2, "the layer's date fields");
  for (const { needed, shown } of widths) assert.ok(shown >= needed, `a date field ${shown} px wide for a date of ${needed} px`);
}

/** Presses a button by its text, name or tooltip and waits for `css`. */
async function open(button, css, what) {
  await page.press(button);
  await settled(css, what);
}

/** A code typed into the product search and Enter, as a wedge scanner sends them. */
async function scan(code) {
  const before = await page.lines();
  await page.keys(Keys.f1);
  await app.type(await app.find(".product-search"), Keys.clearField);
  await waitFor(
    () => app.execute(`return document.activeElement?.matches(".product-search") && document.activeElement.value === "";`),
    "an empty search box",
  );
  await page.scanAtSpeed(code, 10);
  await waitFor(async () => (await page.lines()) !== before, `the line of ${code}`);
}

/** A picture of a transfer slip (a blue head, grey lines) as the proof a transfer needs. */
function slipPng(width = 240, height = 160) {
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) {
      const head = y < 32;
      const line = !head && y % 20 < 6 && x > 16 && x < (y % 40 < 20 ? 200 : 150);
      const [r, g, b] = head ? [28, 113, 216] : line ? [150, 150, 150] : [250, 250, 247];
      row.set([r, g, b], 1 + x * 3);
    }
    rows.push(row);
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(Buffer.concat(rows))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
const proofFile = join(tmpdir(), `sarivo-screens-proof-${process.pid}.png`);
writeFileSync(proofFile, slipPng());

/** An update server offering a version newer than any, over the demo store's certificate. */
async function startUpdateServer() {
  const server = createServer(
    {
      cert: readFileSync(join(demo.data, "server.pem")),
      key: readFileSync(join(demo.data, "server-key.pem")),
    },
    (req, res) => {
      if (req.url === "/latest.json") {
        res.setHeader("Content-Type", "application/json");
        res.end(
          JSON.stringify({
            version: "99.0.0",
            notes: "Struk lebih rapi dan kasir lebih cepat.",
            pub_date: "2026-12-01T00:00:00Z",
            platforms: {
              "linux-x86_64": {
                url: "https://localhost/none",
                signature: "none",
              },
            },
          }),
        );
      } else {
        res.statusCode = 404;
        res.end();
      }
    },
  );
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server;
}

let updates;
try {
  // Access tokens live three seconds, so a retired session shows within a few seconds (the app renews them meanwhile).
  await demo.faults({ access_ttl: 3 });
  app = await startApp({ env, args: ["--mock-camera"] });
  page = cashierPage(app, "screens");
  // The narrow window the counter works in, from the first picture on.
  await bridgeCall(app, "window_set_size", { width: 520, height: 800 });
  await waitFor(() => page.visible('form[aria-label="Masuk"]'), "the sign-in view");
  await waitFor(async () => (await app.execute(`return window.innerWidth;`)) <= 530, "the narrow window");
  await shot("sign-in", "Sign-in view");

  // The gate, then the catalog that opens by itself once the warehouse is known.
  await page.signIn(info);
  await settled("#gate-title", "the register gate");
  await shot("register-gate", '"Buka Kasir", the register gate (the catalog opened behind it)');
  await page.openRegister(250000);
  await settled(".product-card", "the catalog layer");
  await waitFor(wide, "the wide window");
  await dropNotice();
  await shot("layer-catalog", 'Catalog layer "Produk"');
  await page.closeCatalog();
  await waitFor(narrow, "the narrow counter");
  await dropNotice();
  await shot("counter-empty", "The counter with an empty cart");
  await barInTwoRows();

  // The counter at work: search rows, a cart, the notice of the last line added.
  await page.keys(Keys.f1);
  await app.type(await app.find(".product-search"), "gula");
  await waitFor(
    () => app.execute(`return document.querySelectorAll('[aria-label="Hasil pencarian produk"] li').length > 1;`),
    "the search rows",
  );
  await shot("product-search", 'Product search rows for "gula"');
  await app.type(await app.find(".product-search"), Keys.clearField);
  // A plain line, a promoted one, and one sold below its cost.
  for (const code of ["8991000000072", "8991000001192", "8991000001611"]) await scan(code);
  // In the narrow window the notice covers no field the cashier types in.
  let covered = await waitFor(noticeCovers, "the notice of the last line", 5000).catch(() => null);
  if (covered === null) {
    // The machine stalled past the notice's 3.5 s: the same code again brings a fresh one.
    await page.scan("8991000001611");
    covered = await waitFor(noticeCovers, "the notice of the same line again", 5000);
  }
  assert.deepEqual(covered, { fields: 5, covered: [] });
  await shot("counter-cart-notice", "A cart of three lines; the notice of the last one in its strip at the bottom");
  await dropNotice();
  await app.type(await app.find(".customer-field"), Keys.clearField);
  await app.type(await app.find(".customer-field"), "Bud");
  await waitFor(
    () => app.execute(`return document.querySelectorAll('[aria-label="Hasil pencarian customer"] li').length > 0;`),
    "the customer rows",
  );
  await shot("customer-search", "Customer search rows");
  await page.keys(Keys.enter);
  await waitFor(
    async () => (await app.execute(`return document.querySelector(".customer-field").value;`)) === "Warung Budi Santoso",
    "the chosen customer",
  );

  // The counter's dialogs, each closed by Escape.
  await page.keys(Keys.f1);
  await page.keys(Keys.down);
  await page.keys(Keys.f6);
  await settled("#line-editor-title", "the line editor");
  await shot("line-editor", "Line editor of a promoted product");
  await escapeFrom("#line-editor-title");
  await page.keys(Keys.f1);
  await page.keys(Keys.delete);
  await settled('[data-dialog="deleteLineConfirm"]', "the delete confirmation");
  await shot("delete-line-confirm", '"Hapus item dari cart?"');
  await escapeFrom('[data-dialog="deleteLineConfirm"]');
  await page.keys(Keys.f1);
  await page.keys(ctrl(Keys.delete));
  await settled('[data-dialog="clearCartConfirm"]', "the clear-cart confirmation");
  await shot("clear-cart-confirm", '"Kosongkan cart?"');
  await escapeFrom('[data-dialog="clearCartConfirm"]');
  await open("Tambah customer", "#new-customer-title", "the new customer dialog");
  await shot("new-customer", '"Tambah Customer"');
  await escapeFrom("#new-customer-title");
  await open("Gudang dan biller", "#warehouse-title", "the warehouse dialog");
  await shot("warehouse-biller", '"Gudang & Biller"');
  await open("Pengaturan printer", "#printer-title", "the printer dialog");
  await shot("printer", "Receipt printer dialog");
  await escapeFrom("#printer-title");
  if (await page.visible("#warehouse-title")) await escapeFrom("#warehouse-title");
  await open("Catatan", "#notes-title", "the notes dialog");
  await shot("sale-notes", "Sale notes");
  await escapeFrom("#notes-title");
  await open("Scan barcode dengan kamera", "#scanner-title", "the camera scanner");
  await waitFor(
    () => app.execute(`return (document.querySelector(".viewfinder video")?.readyState ?? 0) >= 2;`),
    "the camera picture",
  );
  await shot("camera-scanner", '"Scan Barcode" with the web view\'s fake camera');
  await escapeFrom("#scanner-title");
  await page.keys(Keys.f7);
  await settled("#hold-title", "the hold confirmation");
  await shot("hold-confirm", "Hold confirmation");
  await escapeFrom("#hold-title");
  await open("Logout", "#logout-title", "the logout confirmation");
  await shot("logout-confirm", '"Logout dari POS?"');
  await escapeFrom("#logout-title");
  await page.fillWages(25000);
  await settled("#expense-title", "the expense dialog");
  await shot("new-expense", '"Tambah Pengeluaran" for wages');
  await page.press("Simpan Pengeluaran");
  await page.waitNotice(/Pengeluaran berhasil disimpan\./, "the expense");
  await dropNotice();

  // The line sold below its cost goes (a flagged line keeps the payment dialog shut).
  await page.keys(Keys.f1);
  await page.keys(Keys.up);
  await page.keys(Keys.delete);
  await settled('[data-dialog="deleteLineConfirm"]', "the delete confirmation");
  assert.match(await page.textOf('[data-dialog="deleteLineConfirm"]'), /Sampo Makmur/);
  await page.keys(Keys.enter);
  await waitFor(async () => (await page.lines()) === 2, "two lines left");

  // Paid partly in cash, the rest by a verified transfer with its proof.
  const total = Number((await page.textOf('[data-total="pay"]')).replace(/\D/g, ""));
  await page.openPayment();
  await shot("payment", "Payment dialog, cash prefilled");
  await page.keys(Keys.alt(4));
  await waitFor(async () => (await page.textOf('[data-total="paid"]')) === "Rp5.000", "5,000 in cash");
  await page.keys(Keys.alt("a"));
  await waitFor(() => page.visible('select[name="method-1"]'), "a second payment row");
  await page.choose('select[name="method-1"]', "TRANSFER BCA");
  await app.type(await app.find('input[name="amount-1"]'), String(total - 5000));
  await waitFor(async () => (await page.textOf('[data-total="balance"]')) === "Rp0", "nothing left to pay");
  await demo.mutation({
    bank: "TRANSFER BCA",
    amount: total - 5000,
    sender_name: "ARIF BUDIMAN",
  });
  await app.type(await app.find('input[aria-label="Nama pengirim"]'), "ARIF BUDIMAN");
  await page.press("Cek Mutasi");
  await waitFor(
    () =>
      page.button("Mutasi Ditemukan").then(
        () => true,
        () => false,
      ),
    "the verified mutation",
  );
  await app.type(await app.find('input[name="proof-1"]'), proofFile);
  await waitFor(async () => /Bukti: sarivo-screens-proof/.test(await page.textOf(".payment")), "the proof");
  await dropNotice();
  await shot("payment-transfer", "Payment split into cash and a verified transfer with its proof");
  await page.keys(Keys.ctrlEnter);
  await page.saleDone();

  // A held cart, and the open orders.
  await scan("8991000000140");
  await page.keys(Keys.f7);
  await settled("#hold-title", "the hold confirmation");
  await page.keys(Keys.enter);
  await page.waitNotice(/Open Order/, "the hold");
  await page.keys(Keys.f8);
  await settled("[data-order-id]", "the open orders");
  await dropNotice();
  await shot("open-orders", '"Open Order"');
  await page.press("Hapus hold");
  await settled("#delete-order-title", "the delete-order confirmation");
  await shot("delete-order-confirm", "Deleting a held order");
  await escapeFrom("#delete-order-title");
  await escapeFrom("#orders-title");

  // A sale on credit to a customer with terms.
  await scan("8991000000218");
  await page.chooseCustomer("Budi", "Warung Budi Santoso");
  await page.openPayment();
  await page.keys(Keys.alt(0));
  await waitFor(
    async () => (await app.execute(`return document.querySelector('input[name="due-date"]')?.value ?? "";`)) !== "",
    "the due date",
  );
  await shot("payment-credit", "Payment on credit with its due date");
  await page.keys(Keys.ctrlEnter);
  await page.saleDone();
  await dropNotice();

  // The side layers at 1040 px, with their dialogs.
  await page.keys(Keys.f4);
  await settled(".sale-row", "the sales layer");
  await waitFor(wide, "the wide window");
  await shot("layer-sales", 'Sales layer "Daftar Penjualan"');
  await barInTwoRows();
  await datesWhole();
  assert.equal(await page.textOf("[data-sales-count]"), "2 transaksi");
  assert.ok(
    await app.execute(`return !!document.querySelector(".side-layer header [data-sales-count]");`),
    "the count beside the title",
  );
  // The rows' columns line up, and each status pill stands clear of its amount button.
  const sides = await boxes(".sale-row .sale-side");
  assert.equal(new Set(sides.map((b) => Math.round(b.left))).size, 1);
  const amounts = await boxes(".sale-row .sale-amount");
  const pills = await boxes(".sale-row .status-pill");
  pills.forEach((pill, i) => assert.ok(pill.top >= amounts[i].bottom, `the status pill of row ${i + 1} below its amount`));
  const transferSale = await app.execute(
    `return [...document.querySelectorAll(".sale-row")].find((r) => /transfer/i.test(r.textContent))?.dataset.saleId ?? null;`,
  );
  assert.ok(transferSale, "the transfer sale in the list");
  await app.execute(`document.querySelector('[data-sale-id="${transferSale}"] strong').click(); return null;`);
  await waitFor(async () => /Rincian pembayaran/.test((await page.textOf(".sale-detail")) ?? ""), "the sale detail");
  await shot("sale-detail", '"Detail Penjualan"');
  // Its invoice link shared (copied: a notice), then its proof: the viewer stands in front of the notice.
  await page.press("Share (Ctrl+S)");
  await page.waitNotice(/Tautan invoice|invoice/i, "the shared invoice");
  await page.press("Lihat bukti pembayaran");
  await settled(".proof-viewer img", "the proof viewer");
  await shot("proof-viewer", "Payment-proof viewer, in front of the notice");
  const proofInFront = await app.execute(`
    const notice = document.querySelector(".notice");
    const viewer = document.querySelector(".proof-viewer").closest(".backdrop");
    if (!notice) return Number(getComputedStyle(viewer).zIndex) > Number(getComputedStyle(document.querySelector(".notice-region")).zIndex);
    const r = notice.getBoundingClientRect();
    return viewer.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));`);
  assert.equal(proofInFront, true, "the proof viewer in front of the notice");
  await page.keys(Keys.escape);
  await waitFor(async () => !(await page.visible(".proof-viewer")), "the proof viewer to close");
  await escapeFrom(".sale-detail");
  const creditSale = await page.saleRowOf("Budi Santoso");
  await app.execute(`document.querySelector('[data-sale-id="${creditSale}"] .sale-amount').click(); return null;`);
  await settled('input[name="sale-amount"]', "the collection form");
  await dropNotice();
  await shot("sale-payment", '"Tambah Pembayaran" for a sale on credit');
  // A transfer to a bank the store checks: the mutation card with its date, and the proof picker.
  await page.choose('select[name="sale-method"]', "TRANSFER BCA");
  await waitFor(async () => /Cek Mutasi Bank/.test((await page.textOf(".dialog")) ?? ""), "the mutation card");
  await shot("sale-payment-transfer", '"Tambah Pembayaran" by a transfer the store checks');
  await page.keys(Keys.escape);
  await waitFor(async () => !(await page.visible('input[name="sale-amount"]')), "the collection form to close");

  await page.press("Pengeluaran");
  await settled(".expense-row", "the expenses layer");
  await waitFor(async () => /1 data/.test((await page.textOf("[data-expense-count]")) ?? ""), "the expense listed");
  await dropNotice();
  await shot("layer-expenses", 'Expenses layer "Daftar Pengeluaran"');
  await datesWhole();
  assert.ok(
    await app.execute(`return !!document.querySelector(".side-layer header [data-expense-count]");`),
    "the count beside the title",
  );

  await page.keys(Keys.f12);
  await settled(".settings-layer", "the settings layer");
  await waitFor(
    () => app.execute(`return document.querySelectorAll('select[name="camera"] option').length > 1;`),
    "the cameras listed",
  );
  await dropNotice();
  await shot("layer-settings", 'Settings layer "Pengaturan POS"');
  await app.execute(`document.querySelector(".side-layer-body").scrollTop = 1e6; return null;`);
  await shot("layer-settings-end", "Settings layer, scrolled to its end");
  // The theme setting acts through the root's attribute alone, as the pictures' dark half does.
  await page.choose('select[name="theme"]', "dark");
  assert.equal(await app.execute(`return document.documentElement.dataset.theme;`), "dark");
  await page.choose('select[name="theme"]', "system");

  await page.keys(Keys.f11);
  await waitFor(async () => /Perkiraan Kas/.test((await page.textOf(".register-layer")) ?? ""), "the register layer");
  await settled(".register-layer", "the register layer");
  await shot("layer-register", 'Register layer "Ringkasan Kasir"');
  assert.deepEqual(await app.execute(`return [...document.querySelectorAll(".side-layer header button")].map((b) => b.title);`), [
    "Muat ulang",
    "Tutup halaman",
  ]);
  assert.match(await page.textOf(".side-layer header"), /Ringkasan Kasir\s*Register aktif/);
  await open("Uang Kasir", "#add-cash-title", "the add-cash dialog");
  await app.type(await app.find('input[name="add-amount"]'), "100000");
  await shot("add-register-cash", '"Tambah Uang Kasir"');
  await escapeFrom("#add-cash-title");
  await open("Tutup Kasir", "#close-register-title", "the close dialog");
  await waitFor(narrow, "the narrow window");
  await settled("#close-register-title", "the close dialog");
  await shot("close-register", '"Tutup Kasir"');
  await escapeFrom("#close-register-title");

  // Another sign-in on this device retires the app's token: the overlay, then a re-login.
  const deviceId = await app.execute(`return localStorage.getItem("sarivo-pos-desktop-device-id");`);
  await demo.post(
    "/go-api/auth/login",
    new URLSearchParams({
      username: info.user,
      password: info.password,
      app_secret: info["app-secret"],
      device_id: deviceId,
    }).toString(),
    { "Content-Type": "application/x-www-form-urlencoded" },
  );
  await pause(3500);
  await app.execute(`window.dispatchEvent(new Event("online")); return null;`);
  await settled("#expired-title", "the session-expired overlay");
  await shot("session-expired", "Session-expired overlay");
  await app.type(await app.find('input[name="relogin-password"]'), info.password);
  await page.press("Masuk Kembali (Enter)");
  await waitFor(async () => !(await page.visible("#expired-title")), "the overlay to close");
  await waitFor(() => page.visible(".cart-panel"), "the counter after the re-login");

  // A sale whose answer is lost, and the question when the cart is cleared after it.
  await scan("8991000000355");
  await page.openPayment();
  const salesBefore = (await demo.counts()).sales;
  await demo.faults({ drop_next: 1, drop_path: "/go-api/pos/sales" });
  await page.keys(Keys.ctrlEnter);
  await waitFor(async () => (await demo.counts()).sales === salesBefore + 1, "the lost sale committed", 20000);
  await waitFor(
    () =>
      app.execute(`return ![...document.querySelectorAll("button")].some((b) => /Memproses…|Menyimpan…/.test(b.textContent));`),
    "the lost sale given up",
    30000,
  );
  await escapeFrom("#payment-title");
  await page.keys(ctrl(Keys.delete));
  await settled("#intent-unknown-title", "the question about the unknown sale");
  await dropNotice();
  await shot("intent-unknown", "The question about a sale whose outcome is unknown");
  await page.keys(Keys.escape);

  // The store goes away: a sale kept on this computer, and the list of unsent sales.
  await page.keys(Keys.escape);
  await demo.halt();
  await page.keys(Keys.f1);
  if ((await page.lines()) === 0) await scan("8991000000072");
  await waitFor(
    () => app.execute(`return document.querySelector("[data-connection]")?.dataset.connection === "offline";`),
    "the counter offline",
    40000,
  );
  await page.openPayment();
  await page.keys(Keys.ctrlEnter);
  await waitFor(() => app.execute(`return !!document.querySelector("button.unsent-button");`), "the unsent sale", 30000);
  await waitFor(async () => !(await page.visible("#payment-title")), "the payment dialog to close");
  await dropNotice();
  await shot("counter-offline", "The counter offline with one unsent sale");
  await page.press(await app.execute(`return document.querySelector("button.unsent-button").textContent.trim();`));
  await settled("#outbox-title", "the unsent sales");
  await shot("outbox", '"Penjualan offline", the unsent sales');
  await app.quit();
  app = undefined;
  await demo.resume();

  // Started again with an update on offer: the dialog over the counter.
  updates = await startUpdateServer();
  const endpoint = `https://localhost:${updates.address().port}/latest.json`;
  app = await startApp({
    env,
    args: ["--update-endpoint", endpoint, "--update-pubkey", "unused"],
  });
  page = cashierPage(app, "screens-update");
  await bridgeCall(app, "window_set_size", { width: 520, height: 800 });
  await settled("#update-title", "the update offer");
  await shot("update-available", '"Pembaruan tersedia" at start');

  writeFileSync(join(out, "index.json"), `${JSON.stringify(taken, null, 2)}\n`);
  console.log(`screens written to ${out}: ${taken.length} views, light and dark`);
  if (process.env.SARIVO_SCREENS_DOCS === "1") renewDocs();
} catch (failure) {
  await page?.shot("failure").catch(() => undefined);
  const where = await app
    ?.execute(
      `return { focus: document.activeElement?.outerHTML.slice(0, 160), dialogs: [...document.querySelectorAll("[data-dialog]")].map((d) => d.dataset.dialog), notice: document.querySelector(".notice")?.textContent ?? "" };`,
    )
    .catch(() => null);
  console.error("where the tour stopped:", JSON.stringify(where));
  throw failure;
} finally {
  await app?.quit().catch(() => undefined);
  updates?.close();
  demo.stop();
  rmSync(proofFile, { force: true });
}

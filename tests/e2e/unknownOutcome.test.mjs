// An earlier money call whose answer was lost, sent again later under its
// own key, answers for itself in the real app: a register close replayed
// after a restart and a new register leaves today's register open; a sale
// replayed after its cart grew takes only what it sold off the cart.
// Each case runs in a process of its own inside a private D-Bus session with
// a fresh keyring (host/tests/with_keyring.sh): this file starts itself there
// with the case's name in UNKNOWN_OUTCOME_CASE.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { request } from "node:https";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { it } from "node:test";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const root = new URL("../..", import.meta.url).pathname;
const product = "8991000000072";

/** A signed-in app over a fresh demo store, its register open; `body` drives it, then everything ends. */
async function withShop(name, body) {
  const demo = await startDemoStore();
  const env = { SARIVO_EXTRA_CA_CERTS: demo.info.ca };
  const ctx = { demo, env, app: null, page: null };
  try {
    ctx.app = await startApp({ env });
    ctx.page = cashierPage(ctx.app, name);
    await ctx.page.signIn(demo.info);
    await ctx.page.openRegister(100000);
    await ctx.page.closeCatalog();
    await body(ctx);
    console.log(`${name} passed`);
  } catch (failure) {
    await ctx.page?.shot("failure").catch(() => undefined);
    console.error(`notice at failure: ${await ctx.page?.notice().catch(() => "?")}`);
    console.error(`notices seen: ${JSON.stringify(await ctx.app?.execute("return window.__notices ?? [];").catch(() => "?"))}`);
    console.error(`store counts: ${JSON.stringify(await demo.counts().catch(() => "?"))}`);
    throw failure;
  } finally {
    await ctx.app?.quit().catch(() => undefined);
    demo.stop();
  }
}

/** The next answer to `path` is lost after the store committed its work. */
const loseNextAnswer = (demo, path) => demo.faults({ drop_next: 1, drop_path: path });
const busy = (app) =>
  app.execute(`return [...document.querySelectorAll("button")].some((b) => /Memproses…|Menyimpan…/.test(b.textContent));`);

/** The store's own view of the cashier's register, through its API under a sign-in of another device. */
async function storeRegister(demo) {
  const { info } = demo;
  const login = await demo.post(
    "/go-api/auth/login",
    new URLSearchParams({
      username: info.user,
      password: info.password,
      device_id: "e2e-register-check",
    }).toString(),
    {
      "Content-Type": "application/x-www-form-urlencoded",
      "X-App-Secret": info["app-secret"],
    },
  );
  assert.equal(login.status, 200, login.body);
  const token = JSON.parse(login.body).data.access_token;
  const ca = readFileSync(info.ca);
  const body = await new Promise((resolve, reject) => {
    const req = request(
      `${info.store}/go-api/pos/register-summary`,
      { ca, headers: { Authorization: `Bearer ${token}` }, timeout: 10000 },
      (res) => {
        let text = "";
        res.on("data", (d) => (text += d));
        res.on("end", () => (res.statusCode === 200 ? resolve(text) : reject(new Error(`${res.statusCode}: ${text}`))));
      },
    );
    req.on("timeout", () => req.destroy(new Error("register-summary: no answer")));
    req.on("error", reject);
    req.end();
  });
  const summary = JSON.parse(body);
  return {
    open: summary.has_open_register === true,
    openingCash: Number(summary.opening_cash ?? 0),
  };
}

/** Product code and quantity of every sale line after sale `afterId`, in order, from the store's own file. */
function soldSince(demo, afterId) {
  const out = execFileSync(
    "sqlite3",
    [
      "-json",
      join(demo.data, "store.db"),
      `SELECT sale_id, product_code, quantity FROM sale_items WHERE sale_id > ${afterId} ORDER BY id;`,
    ],
    { encoding: "utf8", timeout: 10000 },
  ).trim();
  return (out === "" ? [] : JSON.parse(out)).map((r) => [r.product_code, r.quantity]);
}
const lastSaleId = (demo) =>
  Number(
    execFileSync("sqlite3", [join(demo.data, "store.db"), "SELECT COALESCE(max(id), 0) FROM sales;"], {
      encoding: "utf8",
      timeout: 10000,
    }).trim(),
  );

const questionShown = (page) => page.visible("#intent-unknown-title");
/** The notice's own message, "" when none shows. */
const noticeText = async (page) => (await page.textOf(".notice-region .notice p")) ?? "";
/** From now on every message the notice shows is kept in the page, in order (a later one replaces it on screen). */
const recordNotices = (app) =>
  app.execute(`window.__notices = [];
    const seen = () => {
      const text = document.querySelector(".notice-region .notice p")?.textContent ?? "";
      if (text !== "" && window.__notices.at(-1) !== text) window.__notices.push(text);
    };
    window.__noticeWatch?.disconnect();
    window.__noticeWatch = new MutationObserver(seen);
    window.__noticeWatch.observe(document.body, { subtree: true, childList: true, characterData: true });
    return null;`);
const noticesSeen = (app) => app.execute(`return window.__notices ?? [];`);
const cartQuantities = (app) => app.execute(`return [...document.querySelectorAll(".cart-line input.qty")].map((i) => i.value);`);

async function openClose(page) {
  await page.keys(Keys.f11);
  await page.press("Tutup Kasir");
  await waitFor(() => page.visible('input[name="close-cash"]'), "the close dialog");
}
/** Enter in the close dialog's cash count: sends the close. */
const sendClose = async (app) => app.type(await app.find('input[name="close-cash"]'), Keys.enter);

const cases = {
  async registerClose() {
    await withShop("unknown-close", async (ctx) => {
      const { demo, env } = ctx;
      let { app, page } = ctx;
      // The close is committed by the store and its answer lost; the app is killed after giving up.
      await openClose(page);
      assert.equal(await app.execute(`return document.querySelector('input[name="close-cash"]').value;`), "100000");
      await loseNextAnswer(demo, "/go-api/pos/register/close");
      await sendClose(app);
      await waitFor(async () => (await demo.counts()).registers_closed === 1, "the close committed", 20000);
      await waitFor(async () => !(await busy(app)), "the close given up", 20000);
      console.log(`after the lost close: ${await noticeText(page)}`);
      assert.equal(await page.visible("#gate-title"), false);
      await app.crash();

      // Started again over the same folders: the gate (the store has no open register); a new one is opened.
      ctx.app = app = await startApp({ env });
      ctx.page = page = cashierPage(app, "unknown-close-restart");
      await page.openRegister(50000);
      await page.closeCatalog();
      assert.deepEqual(await storeRegister(demo), {
        open: true,
        openingCash: 50000,
      });

      // Closing today's register: the app asks about the earlier close first; Enter sends that one again.
      await openClose(page);
      await sendClose(app);
      await waitFor(() => questionShown(page), "the question about the earlier close", 15000);
      const asked = await page.textOf(".dialog[role=alertdialog]");
      assert.match(asked, /Transaksi sebelumnya belum pasti/);
      assert.match(asked, /Tutup kasir, tunai Rp100\.000/);
      await page.shot("question");
      await recordNotices(app);
      await page.keys(Keys.enter);
      const said =
        "Penutupan kasir sebelumnya (tunai Rp100.000) tersimpan. Kasir saat ini masih terbuka: hitung lalu tutup kasir sekali lagi.";
      await waitFor(async () => (await noticeText(page)) === said, "the notice about the earlier close", 15000).catch(async (e) =>
        assert.fail(`${e.message}; the notices read: ${JSON.stringify(await noticesSeen(app))}`),
      );
      // The replay closed nothing more: today's register is still open, the gate stays away, the dialog stays.
      assert.deepEqual(await storeRegister(demo), {
        open: true,
        openingCash: 50000,
      });
      assert.equal((await demo.counts()).registers_closed, 1);
      assert.equal(await questionShown(page), false);
      assert.equal(await page.visible("#gate-title"), false);
      assert.equal(await page.visible('input[name="close-cash"]'), true);
      await page.shot("still-open");

      // Sent again by the cashier, under a key of its own: today's register closes and the gate shows.
      await sendClose(app);
      await waitFor(() => page.visible("#gate-title"), "the register gate after the close", 15000);
      assert.match(await noticeText(page), /^Kasir berhasil ditutup/);
      assert.deepEqual(await storeRegister(demo), {
        open: false,
        openingCash: 0,
      });
      assert.equal((await demo.counts()).registers_closed, 2);
    });
  },

  async cartGrew() {
    await withShop("unknown-sale", async ({ demo, app, page }) => {
      const before = lastSaleId(demo);
      const counts = () => demo.counts();
      const sales = (await counts()).sales;
      /** The product scanned again: its one line grows to `qty`. */
      const scanTo = async (qty) => {
        await page.keys(Keys.f1);
        await app.type(await app.find(".product-search"), Keys.clearField);
        await app.type(await app.find(".product-search"), `${product}${Keys.enter}`);
        await waitFor(async () => (await cartQuantities(app)).join() === String(qty), `quantity ${qty} in the cart`);
      };

      // One of the product, sold with the answer lost after the store committed it.
      await page.scan(product);
      assert.deepEqual(await cartQuantities(app), ["1"]);
      const price = (await page.textOf(".cart-line .subtotal")).replace(/[^\d.]/g, "");
      await page.openPayment();
      await loseNextAnswer(demo, "/go-api/pos/sales");
      await page.keys(Keys.ctrlEnter);
      await waitFor(async () => (await counts()).sales === sales + 1, "the committed sale", 20000);
      await waitFor(async () => !(await busy(app)), "the sale given up", 20000);
      console.log(`after the lost sale: ${await noticeText(page)}`);
      assert.deepEqual(soldSince(demo, before), [[product, 1]]);
      // Out of the payment dialog (and of a question, should one come), back to the counter.
      await page.keys(Keys.escape);
      await waitFor(async () => !(await page.visible("#payment-title")) || (await questionShown(page)), "the dialog closed");
      if (await questionShown(page)) {
        console.log(`a question on leaving the payment: ${await page.textOf(".dialog[role=alertdialog]")}`);
        await page.keys(Keys.escape);
        await waitFor(async () => !(await questionShown(page)), "the question closed");
      }
      if (await page.visible("#payment-title")) {
        await page.keys(Keys.escape);
        await waitFor(async () => !(await page.visible("#payment-title")), "the payment dialog closed");
      }
      assert.deepEqual(await cartQuantities(app), ["1"]);

      // The cart grows to three; paying it asks about the earlier sale of one, and Enter sends that one again.
      await scanTo(2);
      await scanTo(3);
      await page.openPayment();
      await page.keys(Keys.ctrlEnter);
      await waitFor(() => questionShown(page), "the question about the earlier sale", 15000);
      const asked = await page.textOf(".dialog[role=alertdialog]");
      assert.match(asked, /Transaksi sebelumnya belum pasti/);
      assert.ok(asked.includes(`Penjualan Rp${price} · 1 item`), asked);
      await page.shot("question");
      await recordNotices(app);
      await page.keys(Keys.enter);
      await waitFor(
        async () => /1 item tetap di keranjang/.test(await noticeText(page)),
        "the notice about the earlier sale",
        15000,
      ).catch(async (e) =>
        assert.fail(
          `${e.message}; the notices read: ${JSON.stringify(await noticesSeen(app))}, the cart ${await cartQuantities(app)}`,
        ),
      );
      console.log(`after the replayed sale: ${JSON.stringify(await noticesSeen(app))}`);
      // Stored once with its one; the two added since stay to be sold.
      assert.deepEqual(soldSince(demo, before), [[product, 1]]);
      assert.equal((await counts()).sales, sales + 1);
      await waitFor(async () => !(await page.visible("#payment-title")), "the payment dialog closed");
      assert.deepEqual(await cartQuantities(app), ["2"]);
      await page.shot("rest-in-cart");

      // The rest, paid as a new sale.
      await page.openPayment();
      await page.keys(Keys.ctrlEnter);
      await waitFor(async () => (await counts()).sales === sales + 2, "the second sale", 20000);
      await waitFor(async () => (await page.lines()) === 0, "the emptied cart", 15000);
      await waitFor(async () => !(await page.visible("#payment-title")), "the payment dialog closed");
      assert.deepEqual(soldSince(demo, before), [
        [product, 1],
        [product, 2],
      ]);
      assert.match(await noticeText(page), /^Penjualan berhasil/);
      assert.equal(await questionShown(page), false);
    });
  },
};

const chosen = process.env.UNKNOWN_OUTCOME_CASE;
if (chosen !== undefined) {
  if (!(chosen in cases)) throw new Error(`no case ${chosen}`);
  await cases[chosen]();
} else {
  /** Runs one case in this file, started again inside a private session with its own keyring and folders. */
  const inOwnSession = (name) => {
    const env = { ...process.env, UNKNOWN_OUTCOME_CASE: name };
    delete env.DBUS_SESSION_BUS_ADDRESS;
    delete env.NODE_TEST_CONTEXT;
    const run = spawnSync(`${root}host/tests/with_keyring.sh`, ["node", fileURLToPath(import.meta.url)], {
      env,
      encoding: "utf8",
      timeout: 240000,
    });
    assert.equal(run.status, 0, `${run.error ?? ""}\n${run.stdout}\n${run.stderr}`);
  };
  it("a register close whose answer was lost, replayed after a restart and a new register, leaves today's register open and the close dialog up", () =>
    inOwnSession("registerClose"));
  it("a sale whose answer was lost, replayed after its cart grew, is stored once and leaves the added quantity to sell", () =>
    inOwnSession("cartGrew"));
}

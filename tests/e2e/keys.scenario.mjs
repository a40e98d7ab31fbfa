// The counter's keys in the real web view, with real key events: a scanner's
// burst over typed text adds only the scanned product; a click on a line's
// "+" leaves the cart keys working; a click on a quick-cash button leaves
// the focus in the amount box, and Ctrl+Enter pays.
//
// The scanner types through the X server (XTEST), as a USB keyboard-wedge
// scanner does: WebDriver's own key actions wait for the page after every
// key and come 16 to 140 ms apart on a busy machine, never a burst.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const demo = await startDemoStore();
const info = demo.info;
let app;
let page;

const cartNames = () => app.execute(`return [...document.querySelectorAll(".cart-line strong")].map((s) => s.textContent);`);
const searchValue = () => app.execute(`return document.querySelector(".product-search").value;`);
const resultRows = () => app.execute(`return document.querySelectorAll("#product-results li").length;`);
const activeLine = () =>
  app.execute(`return [...document.querySelectorAll(".cart-line")].findIndex((l) => l.classList.contains("active"));`);
const focusName = () => app.execute(`const e = document.activeElement; return e ? e.getAttribute("name") ?? e.getAttribute("aria-label") ?? e.tagName : "";`);

/** Runs xdotool; its failure is the test's. */
function xdotool(...args) {
  const run = spawnSync("xdotool", args, { encoding: "utf8", timeout: 10000 });
  assert.equal(run.status, 0, `xdotool ${args.join(" ")}: ${run.stderr}`);
  return run.stdout.trim();
}

/**
 * A keyboard-wedge scanner: the code and Enter as X key events 10 ms a key
 * into the app's window. The gaps between the keydowns, by their own time
 * stamps.
 */
async function scanThroughX(code) {
  const win = xdotool("search", "--sync", "--onlyvisible", "--pid", String(app.pid())).split("\n")[0];
  xdotool("windowfocus", "--sync", win);
  await app.execute(`window.__keyTimes.length = 0; return null;`);
  // One run of key presses, Enter the last (a typed "\n" is no Enter key).
  xdotool("key", "--delay", "10", ...code, "Return");
  await waitFor(async () => (await app.execute(`return window.__keyTimes.length;`)) >= code.length + 1, "the scanner's keys");
  const times = await app.execute(`return window.__keyTimes;`);
  return times.slice(1).map(([, stamp], i) => Math.round(stamp - times[i][1]));
}

try {
  app = await startApp({ env: { SARIVO_EXTRA_CA_CERTS: info.ca } });
  page = cashierPage(app, "keys");
  await page.signIn(info);
  await page.openRegister(100000);
  await page.closeCatalog();

  // 1. "gula" typed, its rows shown, the caret at its end (nothing selected);
  //    a scanner then types a code 10 ms a key and Enter: only that product is added.
  await app.execute(`window.__keyTimes = [];
    window.addEventListener("keydown", (e) => window.__keyTimes.push([e.key, e.timeStamp]), true);
    return null;`);
  // A machine too busy to run xdotool on time types no burst: such a try proves nothing and is typed again.
  for (let attempt = 1; ; attempt++) {
    await page.keys(Keys.f1);
    await app.type(await app.find(".product-search"), Keys.clearField);
    await app.type(await app.find(".product-search"), "gula");
    await waitFor(async () => (await resultRows()) >= 2, "the gula rows");
    const caret = await app.execute(
      `const b = document.querySelector(".product-search"); return [b.value, b.selectionStart, b.selectionEnd];`,
    );
    assert.deepEqual(caret, ["gula", 4, 4]);
    const gaps = await scanThroughX("8991000000287");
    console.log(`scan ${attempt}: keydown gaps by time stamp (ms): ${gaps.join(" ")}`);
    if (gaps.every((gap) => gap < 30)) break;
    assert.ok(attempt < 3, "the machine could not type a burst in three tries");
    await sleep(500);
    assert.deepEqual(await cartNames(), []);
  }
  await waitFor(async () => (await cartNames()).length > 0, "the scanned line");
  await sleep(600);
  assert.deepEqual(await cartNames(), ["Teh Celup Sari"]);
  assert.equal(await searchValue(), "");
  assert.equal(await app.execute(`return document.activeElement?.dataset.keyRole ?? "";`), "product-search");
  await page.shot("scanned-over-gula");

  // 2. A second line; a click on the first line's "+" leaves the focus on it (WebKitGTK keeps it):
  //    Down moves to the next line and Enter opens its editor, instead of "+" again.
  await page.scan("8991000000072");
  assert.deepEqual(await cartNames(), ["Beras Sari", "Teh Celup Sari"]);
  await app.click(await app.find('.cart-line:first-child button[aria-label="Tambah jumlah"]'));
  await waitFor(async () => (await app.execute(`return document.querySelector(".cart-line:first-child input.qty").value;`)) === "2", "quantity 2");
  assert.equal(await focusName(), "Tambah jumlah");
  await page.keys(Keys.down);
  await waitFor(async () => (await activeLine()) === 1, "the second line active");
  await page.keys(Keys.enter);
  await waitFor(() => page.visible('[data-dialog="lineEditor"]'), "the line editor");
  assert.equal(await app.execute(`return document.querySelector(".cart-line:first-child input.qty").value;`), "2");
  await page.keys(Keys.escape);
  await waitFor(async () => !(await page.visible('[data-dialog="lineEditor"]')), "the editor to close");

  // 3. The payment: a click on "100K" leaves the focus in the amount box; Ctrl+Enter pays (no second 100K).
  await page.openPayment();
  await page.press("100K");
  await waitFor(async () => (await app.execute(`return document.querySelector('input[name="amount-0"]').value;`)) === "100000", "100K");
  assert.equal(await focusName(), "amount-0");
  await page.keys(Keys.ctrlEnter);
  await page.saleDone();
  assert.equal((await demo.counts()).sales, 1);
  console.log("keys scenario passed");
} catch (failure) {
  await page?.shot("failure").catch(() => undefined);
  throw failure;
} finally {
  await app?.quit().catch(() => undefined);
  demo.stop();
}

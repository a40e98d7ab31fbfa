// What every scenario does with the app: find things by what the cashier
// sees, press keys, sign in, open the register, take pictures of the screen.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { waitFor } from "./webdriver.mjs";

const root = new URL("../..", import.meta.url).pathname;

/** WebDriver key codes. */
export const Keys = {
  enter: "\uE007",
  escape: "\uE00C",
  delete: "\uE017",
  up: "\uE013",
  down: "\uE015",
  f1: "\uE031",
  f2: "\uE032",
  f3: "\uE033",
  f4: "\uE034",
  f5: "\uE035",
  f6: "\uE036",
  f7: "\uE037",
  f8: "\uE038",
  f9: "\uE039",
  f10: "\uE03A",
  f11: "\uE03B",
  backspace: "\uE003",
  /** Ctrl+A, all modifiers released, Backspace: empties a field the way React sees it. */
  clearField: "\uE009a\uE000\uE003",
  f12: "\uE03C",
  ctrlEnter: "\uE009\uE007\uE000",
  /** Alt with a digit or letter, Alt released after. */
  alt: (key) => `\uE00A${key}\uE000`,
};

export function cashierPage(app, scenario) {
  const artifacts = join(root, "build/e2e-artifacts", scenario);
  mkdirSync(artifacts, { recursive: true });
  let step = 0;
  const page = {
    app,
    visible: (css) => app.execute(`return !!document.querySelector(${JSON.stringify(css)});`),
    textOf: (css) => app.execute(`const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : null;`),
    /** A button by its visible text, its accessible name or its tooltip; waits a moment for it to be drawn. */
    async button(name, timeoutMs = 5000) {
      const find = () =>
        app.execute(
          `const name = ${JSON.stringify(name)};
           return [...document.querySelectorAll("button")].find((b) =>
             b.textContent.trim() === name || b.getAttribute("aria-label") === name || b.title === name) ?? null;`,
        );
      const ref = await waitFor(find, `the button "${name}"`, timeoutMs).catch(() => null);
      assert.ok(ref, `no button "${name}"`);
      return Object.values(ref)[0];
    },
    /** Clicks a button once it stands still (a window that is still resizing moves it under the pointer). */
    async press(name) {
      const button = await page.button(name);
      const where = () =>
        app.execute(`const r = arguments[0].getBoundingClientRect(); return [r.x, r.y, r.width, window.innerWidth].join(",");`, [
          { "element-6066-11e4-a52e-4f735466cecf": button },
        ]);
      let last = await where();
      for (let i = 0; i < 40; i++) {
        await new Promise((r) => setTimeout(r, 60));
        const now = await where();
        if (now === last) break;
        last = now;
      }
      await app.click(button);
    },
    /** Keys to the focused element, as the cashier types them. */
    async keys(text) {
      await app.type(await app.active(), text);
    },
    waitFor: (probe, what, timeoutMs) => waitFor(probe, what, timeoutMs),
    async shot(name) {
      // Drawn straight into its window (no GPU here), the web view takes a screenshot at its next
      // paint: one is brought about while it waits, else a still page would keep it waiting.
      await app.execute(`window.__shotNudges = [30, 200, 1000].map((ms) => setTimeout(() => {
          const root = document.documentElement.style;
          root.outline = root.outline === "" ? "1px solid transparent" : "";
        }, ms));
        return null;`);
      const png = await app.screenshot();
      await app.execute(`for (const t of window.__shotNudges ?? []) clearTimeout(t);
        document.documentElement.style.outline = "";
        return null;`);
      writeFileSync(join(artifacts, `${String(++step).padStart(2, "0")}-${name}.png`), Buffer.from(png, "base64"));
    },
    async signIn(info) {
      await waitFor(() => page.visible('form[aria-label="Masuk"]'), "the sign-in view");
      await app.clear(await app.find('input[name="host"]'));
      await app.type(await app.find('input[name="host"]'), info.store);
      await app.clear(await app.find('input[name="username"]'));
      await app.type(await app.find('input[name="username"]'), info.user);
      await app.type(await app.find('input[name="password"]'), info.password);
      await page.press("Masuk ke POS");
    },
    /** The notice's text, "" when none shows. */
    notice: async () => (await page.textOf(".notice-region")) ?? "",
    async waitNotice(pattern, what, timeoutMs) {
      await waitFor(async () => pattern.test(await page.notice()), what, timeoutMs);
    },
    lines: () => app.execute(`return document.querySelectorAll(".cart-line").length;`),
    /**
     * A keyboard-wedge scanner at `msPerKey` a key, timed by the page's own
     * clock (WebDriver's keys come late on a busy machine): each character
     * goes into the focused field as typing does, and Enter follows the last
     * one `msPerKey` later. Resolves once the Enter has been handled.
     */
    scanAtSpeed(code, msPerKey = 10) {
      return app.executeAsync(
        `const [code, ms, done] = arguments;
         const field = document.activeElement;
         const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
         let at = 0;
         const next = () => {
           if (at < code.length) {
             const start = field.selectionStart ?? field.value.length;
             const end = field.selectionEnd ?? field.value.length;
             setValue.call(field, field.value.slice(0, start) + code[at] + field.value.slice(end));
             field.setSelectionRange(start + 1, start + 1);
             field.dispatchEvent(new InputEvent("input", { bubbles: true, data: code[at], inputType: "insertText" }));
             at += 1;
             setTimeout(next, ms);
           } else {
             field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", code: "Enter", bubbles: true, cancelable: true }));
             done(null);
           }
         };
         next();`,
        [code, msPerKey],
      );
    },
    /** A code typed into the product search as a wedge scanner does, Enter included. */
    async scan(code) {
      const before = await page.lines();
      await page.keys(Keys.f1);
      // A scan starts from an empty box, as a cashier's does after the last line.
      await app.type(await app.find(".product-search"), Keys.clearField);
      await app.type(await app.find(".product-search"), `${code}${Keys.enter}`);
      await waitFor(async () => (await page.lines()) !== before || /Jumlah [2-9]/.test(await page.notice()), `the line of ${code}`);
    },
    /** Sets a select the way a choice by hand does (React sees the change); a number picks that option. */
    async choose(css, value) {
      await app.execute(
        `const [css, value] = arguments;
         const select = document.querySelector(css);
         const chosen = typeof value === "number" ? select.options[value].value : value;
         Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, chosen);
         select.dispatchEvent(new Event("change", { bubbles: true }));
         return null;`,
        [css, value],
      );
    },
    async openPayment() {
      await page.keys(Keys.f10);
      await waitFor(() => page.visible("#payment-title"), "the payment dialog");
    },
    /** The sale went through: its notice (or the printed receipt's, which follows it), the dialog gone, the cart empty. */
    async saleDone() {
      await page.waitNotice(/Penjualan berhasil|berhasil dikirim ke printer/, "the sale notice", 30000);
      await waitFor(async () => !(await page.visible("#payment-title")), "the dialog to close");
      assert.equal(await page.lines(), 0);
    },
    /** Picks a customer by typing part of the name and Enter on the single result. */
    async chooseCustomer(typed, name) {
      await app.type(await app.find(".customer-field"), Keys.clearField);
      await app.type(await app.find(".customer-field"), typed);
      await waitFor(
        () => app.execute(`return document.querySelectorAll('[aria-label="Hasil pencarian customer"] li').length === 1;`),
        "the customer",
      );
      await page.keys(Keys.enter);
      await waitFor(async () => (await app.execute(`return document.querySelector(".customer-field").value;`)) === name, "the chosen customer");
    },
    /** F9 and a wages expense filled in (the first employee, `amount` typed), not yet saved. */
    async fillWages(amount) {
      await page.keys(Keys.f9);
      await waitFor(() => page.visible("#expense-title"), "the expense dialog");
      await page.choose('select[name="category"]', "1");
      await waitFor(() => page.visible('select[name="employee"]'), "the employee select");
      await page.choose('select[name="employee"]', 1);
      await app.type(await app.find('input[name="amount"]'), String(amount));
    },
    /** The id of the first row of the sales layer that names `customer`. */
    async saleRowOf(customer) {
      await waitFor(() => page.visible(".sale-row"), "the sales list");
      return app.execute(
        `const row = [...document.querySelectorAll(".sale-row")].find((r) => r.textContent.includes(arguments[0]));
         return row ? row.dataset.saleId : null;`,
        [customer],
      );
    },
    /** Collects the rest of a sale's debt from its row, with the prefilled amount. */
    async collectPayment(saleId) {
      await app.execute(`document.querySelector('[data-sale-id="${saleId}"] button[title="Tambah pembayaran"]').click(); return null;`);
      await waitFor(() => page.visible('input[name="sale-amount"]'), "the collection form");
      assert.notEqual(await app.execute(`return document.querySelector('input[name="sale-amount"]').value;`), "0");
      await page.keys(Keys.enter);
      await page.waitNotice(/Pembayaran penjualan berhasil disimpan\./, "the collected payment");
    },
    /** Chooses the ESC/POS emulator as the receipt printer, from the narrow counter (catalog closed). */
    async choosePrinter(printer) {
      await page.press("Gudang dan biller");
      await page.press("Pengaturan printer");
      await waitFor(
        () => app.execute(`return [...document.querySelectorAll('select[name="printer"] option')].some((o) => o.value === arguments[0]);`, [printer]),
        "the emulator in the printer list",
      );
      await page.choose('select[name="printer"]', printer);
      await page.keys(Keys.escape);
      await waitFor(async () => !(await page.visible("#printer-title")), "the printer dialog to close");
    },
    /**
     * Closes the catalog the counter shows after sign-in and waits until the
     * window has narrowed back and settled: a click during that lands elsewhere.
     */
    async closeCatalog() {
      await waitFor(() => page.visible(".product-card"), "the catalog");
      await page.keys(Keys.f3);
      await waitFor(() => app.execute(`return !document.querySelector(".side-layer") && window.innerWidth < 700;`), "the narrow window");
      await new Promise((r) => setTimeout(r, 300));
    },
    /** Opens the register from the gate with Enter, as a cashier does. */
    async openRegister(amount) {
      await waitFor(() => page.visible("#gate-title"), "the register gate");
      await app.type(await app.find('input[name="opening-cash"]'), String(amount));
      await page.keys(Keys.enter);
      await waitFor(
        () => app.execute(`return document.querySelector(".shell")?.dataset.registerOpen === "true" && !document.querySelector("#gate-title");`),
        "the open register",
      );
    },
  };
  return page;
}

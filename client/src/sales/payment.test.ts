import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetLocalStoreConnections } from "../core/localStore";
import { freshToken, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { createShell, type Shell } from "../shell/shellStore";
import { createCounter } from "./counter";
import { createPayment, type Payment } from "./payment";
import { cartLine } from "./testing/cartLine";

const line = cartLine({ displayName: "Beras", salePrice: 95000 });

let shell: Shell;
let payment: Payment;
let answers: (() => ReturnType<typeof reply>)[];
let host: ReturnType<typeof installFakeStore>;

beforeEach(async () => {
  localStorage.clear();
  resetLocalStoreConnections();
  answers = [];
  host = installFakeStore({
    routes: {
      "GET /go-api/pos/config": () =>
        reply(200, {
          success: true,
          data: {
            user: { username: "kasir" },
            warehouses: [{ id: 1 }],
            billers: [{ id: 1 }],
            default_customer: { id: 1, name: "Umum" },
          },
        }),
      "POST /go-api/pos/cart-correction": () => reply(200, { status: "success", items: [] }),
      "POST /go-api/pos/sales": async () => {
        await new Promise((r) => setTimeout(r, 20));
        return (answers.shift() ?? (() => reply(200, { success: true, sale_id: 7, reference_no: "SALE/1" })))();
      },
    },
  });
  shell = createShell();
  createCounter(shell);
  payment = createPayment(shell);
  shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
  await vi.waitFor(() => expect(shell.store.getState().config).not.toBeNull());
  shell.store.setState({ cart: [line], customer: { id: 5, name: "Budi", phone: "081234567890" } });
  await payment.openPayment();
  expect(shell.store.getState().dialogs).toContain("payment");
});
afterEach(() => removeFakeHost());

const keysSent = () => host.sent("/go-api/pos/sales").map((r) => r.headers["Idempotency-Key"]);

describe("submitting a sale", () => {
  it("a double press sends once; the sale resets the counter to the default customer", async () => {
    await Promise.all([payment.submitSale(), payment.submitSale()]);
    expect(keysSent()).toHaveLength(1);
    const state = shell.store.getState();
    expect([state.cart, state.customer?.id, state.pendingSale, state.dialogs.includes("payment")]).toEqual([[], 1, null, false]);
    expect(shell.notice.getState().text).toBe("Penjualan berhasil · SALE/1. Printer belum dipilih.");
  });

  it("a failed sale retried unchanged carries the same key; a changed amount a new one", async () => {
    answers.push(() => reply(500, { message: "Server sibuk." }));
    answers.push(() => reply(200, { success: false, error: "Stok berubah." }));
    await payment.submitSale();
    expect(shell.notice.getState().text).toBe("Server sibuk.");
    await payment.submitSale();
    expect(shell.notice.getState().text).toBe("Stok berubah.");
    payment.setAmount(0, "100000");
    await payment.submitSale();
    const [first, second, third] = keysSent();
    expect(first).toMatch(/^desktop-sale-/);
    expect(second).toBe(first);
    expect(third).not.toBe(first);
    expect(shell.store.getState().cart).toEqual([]);
  });

  it("a lost answer keeps the key for the next press, and the key is kept in the local store first", async () => {
    answers.push(() => {
      throw "connection reset";
    });
    await payment.submitSale();
    const pending = shell.store.getState().pendingSale;
    expect(pending?.key).toBe(keysSent()[0]);
    const stored = host.calls.find(
      (c) => c.command === "sql_execute" && String(c.args.query).startsWith("INSERT INTO pos_pending_sales"),
    );
    expect(stored?.args.values).toContain(pending?.key);
    await payment.submitSale();
    expect(keysSent()[1]).toBe(keysSent()[0]);
    expect(shell.store.getState().pendingSale).toBeNull();
  });
});

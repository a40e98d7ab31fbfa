import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshToken, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { memoryLedger } from "../core/testing/memoryLedger";
import { createShell, type Shell } from "../shell/shellStore";
import { counterOf, createCounter } from "./counter";
import { busyLookMs, createPayment, type Payment } from "./payment";
import { cartLine } from "./testing/cartLine";
import { HostFailure } from "../core/host";
import { startClientAgain } from "../core/testing/freshClient";

const line = cartLine({ displayName: "Beras", salePrice: 95000 });

let shell: Shell;
let payment: Payment;
let answers: (() => ReturnType<typeof reply> | Promise<ReturnType<typeof reply>>)[];
let host: ReturnType<typeof installFakeStore>;
let ledger: ReturnType<typeof memoryLedger>;
let correction: () => ReturnType<typeof reply>;

beforeEach(async () => {
  localStorage.clear();
  startClientAgain();
  answers = [];
  correction = () => reply(200, { status: "success", items: [] });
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
      "POST /go-api/pos/cart-correction": () => correction(),
      "POST /go-api/pos/sales": async () => {
        await new Promise((r) => setTimeout(r, 20));
        return (answers.shift() ?? (() => reply(200, { success: true, sale_id: 7, reference_no: "SALE/1" })))();
      },
    },
  });
  ledger = memoryLedger();
  shell = createShell({ ledger });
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

const unknownThen = () => {
  answers.push(() => {
    throw new HostFailure("connect", "connection reset");
  });
};

describe("submitting a sale", () => {
  it("a double press sends once; the sale resets the counter to the default customer, the emptied cart and the key's end together", async () => {
    await Promise.all([payment.submitSale(), payment.submitSale()]);
    expect(keysSent()).toHaveLength(1);
    const state = shell.store.getState();
    expect([state.cart, state.customer?.id, state.dialogs.includes("payment")]).toEqual([[], 1, false]);
    expect([ledger.carts.get("https://t"), ledger.rows.size]).toEqual([[], 0]);
    expect(shell.notice.getState().text).toBe("Penjualan berhasil · SALE/1. Printer belum dipilih.");
  });

  it("a failed sale retried unchanged carries the same key; a refused one is forgotten, so a changed amount goes under a new key", async () => {
    answers.push(() => reply(500, { message: "Server sibuk." }));
    answers.push(() => reply(200, { success: false, error: "Stok berubah." }));
    await payment.submitSale();
    expect(shell.notice.getState().text).toBe("Server sibuk. Transaksi sebelumnya mungkin sudah tersimpan di toko.");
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

  it("a lost answer keeps the key, written before the request; the next press reuses it", async () => {
    let keptBefore: string | undefined;
    answers.push(() => {
      keptBefore = [...ledger.rows.values()][0]?.key;
      throw new HostFailure("connect", "connection reset");
    });
    await payment.submitSale();
    expect(keptBefore).toBe(keysSent()[0]);
    expect([...ledger.rows.values()][0]?.owner).toBe("https://t::kasir");
    await payment.submitSale();
    expect(keysSent()[1]).toBe(keysSent()[0]);
    expect(ledger.rows.size).toBe(0);
  });

  it("the cart being sent is on disk before its request, in the same write as its key", async () => {
    let keptAtRequest: unknown;
    answers.push(() => {
      keptAtRequest = { cart: ledger.carts.get("https://t"), keys: [...ledger.rows.values()].map((i) => i.key) };
      return reply(200, { success: true, sale_id: 7, reference_no: "SALE/1" });
    });
    await payment.submitSale();
    expect(keptAtRequest).toEqual({ cart: [line], keys: keysSent() });
    // Not written again on its own afterwards.
    expect(host.calls.filter((c) => String(c.args.query ?? "").startsWith("INSERT INTO pos_cart_snapshots"))).toEqual([]);
  });

  it("a sale is refused a second start and the dialog's closing at once, but looks busy only once it takes a while", async () => {
    answers.push(async () => {
      await new Promise((r) => setTimeout(r, busyLookMs + 150));
      return reply(200, { success: true, sale_id: 7, reference_no: "SALE/1" });
    });
    const looks = () => {
      const keyState = shell.keys.state();
      return {
        busy: keyState.busy.paymentSaving,
        drawn: keyState.busyLook.paymentSaving,
        shown: payment.store.getState().savingShown,
      };
    };
    const sending = payment.submitSale();
    await vi.waitFor(() => expect(looks()).toEqual({ busy: true, drawn: false, shown: false }));
    shell.actions.run("dialog.close", "payment"); // Escape
    payment.closePayment(); // the header's close
    expect(shell.store.getState().dialogs).toContain("payment");
    await vi.waitFor(() => expect(looks()).toEqual({ busy: true, drawn: true, shown: true }));
    await sending;
    expect([looks(), keysSent()]).toEqual([{ busy: false, drawn: false, shown: false }, [keysSent()[0]]]);
  });

  it("nothing is sent when the key cannot be kept", async () => {
    ledger.failWrites = true;
    await payment.submitSale();
    expect(keysSent()).toEqual([]);
    expect(shell.notice.getState().text).toMatch(/^Transaksi tidak dikirim/);
    expect(shell.store.getState().cart).toHaveLength(1);
    // The cart that was to go with the key is written the usual way.
    const cartWrites = () =>
      host.calls.filter(
        (c) =>
          String(c.args.query ?? "").startsWith("INSERT INTO pos_cart_snapshots") &&
          String((c.args.values as unknown[])[1]).includes(line.cartId),
      );
    await vi.waitFor(() => expect(cartWrites()).toHaveLength(1));
  });

  it("an identical new cart after an unknown one asks first; going on sends it under a new key", async () => {
    unknownThen();
    await payment.submitSale();
    shell.store.setState({ cart: [{ ...line, cartId: "beras-2" }] });
    await payment.submitSale();
    expect(keysSent()).toHaveLength(1);
    expect(shell.store.getState().dialogs).toContain("intentUnknown");
    expect(shell.store.getState().intentQuestion?.what).toBe("Penjualan Rp95.000 · 1 item");
    shell.actions.answerIntentQuestion("goOn");
    await vi.waitFor(() => expect(keysSent()).toHaveLength(2));
    expect(keysSent()[1]).not.toBe(keysSent()[0]);
    await vi.waitFor(() => expect(shell.store.getState().cart).toEqual([]));
  });

  it("sending the unknown one again stores it and leaves the cart at hand for its own sale", async () => {
    unknownThen();
    await payment.submitSale();
    const next = { ...line, cartId: "beras-2", qty: 2 };
    shell.store.setState({ cart: [next] });
    await payment.submitSale();
    shell.actions.answerIntentQuestion("resend");
    await vi.waitFor(() => expect(keysSent()).toHaveLength(2));
    const [first, again] = host.sent("/go-api/pos/sales");
    expect([again?.headers["Idempotency-Key"], again?.body]).toEqual([first?.headers["Idempotency-Key"], first?.body]);
    await vi.waitFor(() => expect(ledger.rows.size).toBe(0));
    expect(shell.store.getState().cart).toEqual([next]);
  });

  it("holding a cart whose sale is unknown asks first; going on sets the sale aside only once the hold is stored", async () => {
    unknownThen();
    await payment.submitSale();
    payment.closePayment();
    void payment.askHold();
    await vi.waitFor(() => expect(shell.store.getState().dialogs).toContain("intentUnknown"));
    expect(shell.store.getState().dialogs).not.toContain("holdConfirm");
    shell.actions.answerIntentQuestion("cancel");
    void payment.askHold();
    await vi.waitFor(() => expect(shell.store.getState().dialogs).toContain("intentUnknown"));
    shell.actions.answerIntentQuestion("goOn");
    await vi.waitFor(() => expect(shell.store.getState().dialogs).toContain("holdConfirm"));
    payment.cancelHold();
    expect(ledger.rows.size).toBe(1);
    void payment.askHold();
    await vi.waitFor(() => expect(shell.store.getState().dialogs).toContain("intentUnknown"));
    shell.actions.answerIntentQuestion("goOn");
    await vi.waitFor(() => expect(shell.store.getState().dialogs).toContain("holdConfirm"));
    await payment.confirmHold();
    expect([ledger.rows.size, ledger.carts.get("https://t"), shell.store.getState().cart]).toEqual([0, [], []]);
  });

  it("sending the unknown sale again from the clear question sells this very cart: it leaves the counter with its key", async () => {
    unknownThen();
    await payment.submitSale();
    payment.closePayment();
    counterOf(shell).askClearCart();
    await vi.waitFor(() => expect(shell.store.getState().dialogs).toContain("intentUnknown"));
    shell.actions.answerIntentQuestion("resend");
    await vi.waitFor(() => expect(shell.store.getState().cart).toEqual([]));
    expect(keysSent()).toEqual([keysSent()[0], keysSent()[0]]);
    expect([ledger.rows.size, ledger.carts.get("https://t")]).toEqual([0, []]);
    expect(shell.store.getState().dialogs).not.toContain("clearCartConfirm");
  });

  it("another cashier's unknown sale of this cart is told of, never sent under this session", async () => {
    ledger.rows.set("https://t::lain|sale", {
      owner: "https://t::lain",
      kind: "sale",
      key: "desktop-sale-lain",
      subject: line.cartId,
      digest: "x",
      request: { products: [{ subtotal: 95000 }] },
      at: 1,
    });
    await payment.submitSale();
    expect(keysSent()).toEqual([]);
    expect(shell.store.getState().intentQuestion?.what).toBe("Penjualan Rp95.000 · 1 item · Milik kasir lain");
    expect(shell.store.getState().intentQuestion?.resend).toBeUndefined();
    shell.actions.answerIntentQuestion("goOn");
    await vi.waitFor(() => expect(shell.store.getState().cart).toEqual([]));
    expect(keysSent()).toHaveLength(1);
    expect(keysSent()[0]).not.toBe("desktop-sale-lain");
    // Kept for its owner, who is asked about it (never resent by Enter) at the next sign-in.
    expect(ledger.rows.get("https://t::lain|sale")?.overtakenBy).toBe("kasir");
  });
});

describe("the check before payment", () => {
  it.each([
    ["refused", () => reply(200, { status: "error", message: "Gudang tidak valid." }), "Gudang tidak valid."],
    ["unreadable", () => reply(200, { status: "success" }), "Koreksi cart gagal."],
    ["unreachable", () => reply(503, { message: "Server sibuk." }), "Server sibuk."],
  ])("does not pass when the correction is %s", async (_, answer, notice) => {
    payment.closePayment();
    correction = answer;
    await payment.openPayment();
    expect(shell.store.getState().dialogs).not.toContain("payment");
    expect(shell.notice.getState().text).toBe(notice);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pendingReceiptText, unsentRegisterText, type OutboxSale } from "../core/outbox";
import { freshToken, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { memoryLedger } from "../core/testing/memoryLedger";
import { saleReceiptLayout } from "../receipts/layout";
import { createRegisterArea } from "../backoffice/register";
import { createShell, type Shell } from "../shell/shellStore";
import { buildSaleProducts, lineChecks } from "./cart";
import { catalogOf } from "./catalog";
import { createCounter, type Counter } from "./counter";
import {
  createOffline,
  creditOfflineText,
  lineFromCatalog,
  linesFromRequest,
  offeredMethods,
  offlineReceipt,
  offlineSearch,
  type Offline,
} from "./offline";
import { createPayment, type Payment } from "./payment";
import { indexCatalog, type Product } from "./products";
import { HostFailure } from "../core/host";
import { startClientAgain } from "../core/testing/freshClient";

const product = (id: number, name: string, code: string, extra: Product = {}): Product => ({
  id,
  name,
  code,
  product_code: code,
  unit_price: id * 1000,
  price: id * 1000,
  product_unit_code: "pcs",
  product_unit_id: 1,
  available_stock: 5,
  ...extra,
});

const catalog: Product[] = [
  product(1, "Beras Pandan 5 kg", "8991000000072"),
  product(2, "Beras Merah 1 kg", "8991000000140"),
  product(3, "Gula Pasir 1 kg", "8991000000218", { barcode: "2000000000015" }),
  ...Array.from({ length: 14 }, (_, i) => product(10 + i, `Mie Instan Rasa ${i}`, `MIE-${i}`)),
];
const index = indexCatalog(catalog);

describe("finding products in the cached catalog", () => {
  it.each([
    ["an exact code is the one hit", "8991000000140", [2]],
    ["an exact code, spaces and case aside", "  mie-3 ", [13]],
    ["an exact barcode", "2000000000015", [3]],
    ["a code's beginning filters", "899100000", [1, 2, 3]],
    ["text filters by name", "beras", [1, 2]],
    ["ten rows at most", "mie", [10, 11, 12, 13, 14, 15, 16, 17, 18, 19]],
    ["nothing matches", "kopi", []],
    ["an empty box finds nothing", "   ", []],
  ])("%s", (_name, term, ids) => {
    expect(offlineSearch(index, term).map((p) => p.id)).toEqual(ids);
  });
});

describe("a line from a cached catalog row", () => {
  const row = product(5, "Minyak Goreng 2 L", "8990005", {
    unit_price: 32000,
    price: 35000,
    product_unit_code: "btl",
    product_unit_id: 4,
    available_stock: 2,
    konversi: 12,
    cost_price: 30000,
  });

  it("takes its price, unit and cached stock, conversion 1, and sells in that unit", () => {
    const line = lineFromCatalog(row, 1000);
    expect([line.salePrice, line.unit, line.konversi, line.available_stock, line.qty, line.cartId]).toEqual([
      32000,
      "btl",
      1,
      2,
      1,
      "5-1000",
    ]);
    const [sold] = buildSaleProducts([line], "sale");
    expect([sold?.product_id, sold?.product_unit_id, sold?.product_unit_code, sold?.unit_price, sold?.konversi]).toEqual([
      5,
      4,
      "btl",
      32000,
      1,
    ]);
  });

  it.each([
    ["within the cached stock", 2, false, false],
    ["beyond the cached stock", 3, true, false],
  ])("the usual checks run on the cached stock: %s", (_name, qty, exceed, belowCost) => {
    const checks = lineChecks({ ...lineFromCatalog(row, 1), qty });
    expect([checks.exceed, checks.belowCost]).toEqual([exceed, belowCost]);
  });

  it("a sale kept offline comes back as the same lines", () => {
    const line = { ...lineFromCatalog(row, 1), qty: 2 };
    const [back] = linesFromRequest({ products: buildSaleProducts([line], "sale") }, 7);
    expect([back?.id, back?.qty, back?.salePrice, back?.unit, back?.unitId]).toEqual([5, 2, 32000, "btl", 4]);
  });
});

describe("paying offline", () => {
  const methods = [
    { value: "CASH", label: "Cash" },
    { value: "TRANSFER BCA", label: "Transfer BCA" },
    { value: "QRIS", label: "QRIS" },
  ];
  it.each([
    ["online: every method", "online", ["CASH", "TRANSFER BCA", "QRIS"]],
    ["checking: every method", "checking", ["CASH", "TRANSFER BCA", "QRIS"]],
    ["offline: cash only", "offline", ["CASH"]],
  ] as const)("%s", (_name, connection, offered) => {
    expect(offeredMethods({ connection, paymentMethods: methods }).map((m) => m.value)).toEqual(offered);
  });

  it("the temporary receipt: NOTA SEMENTARA, the local number, the time of sale and the line that the official number follows", () => {
    const at = new Date(2026, 11, 16, 14, 5).getTime();
    const kept: OutboxSale = {
      owner: "https://toko::kasir",
      localNumber: "OFF-AB12CD34-20261216-3",
      key: "desktop-sale-x",
      request: {
        products: buildSaleProducts([{ ...lineFromCatalog(catalog[1] ?? {}, 1), qty: 2 }], "sale"),
        payments: [{ paid_by: "CASH", amount: 5000, balance_amount: 1000, payment_note: "" }],
      },
      receipt: { customer: "Umum" },
      at,
      state: "pending",
      reference: "",
      saleId: "",
      message: "",
    };
    const receipt = offlineReceipt(kept, "Toko Sarivo", "58");
    expect([receipt.grandTotal, receipt.header.reference, receipt.header.paidTotal]).toEqual([4000, kept.localNumber, 5000]);
    const page = saleReceiptLayout(receipt);
    for (const part of ["NOTA SEMENTARA", kept.localNumber, pendingReceiptText, "14.05", "Kembalian", "Umum"]) {
      expect(page).toContain(part);
    }
    // An online receipt has none of it.
    expect(saleReceiptLayout({ ...receipt, header: { ...receipt.header, temporary: false } })).not.toContain("NOTA SEMENTARA");
  });
});

describe("the counter when the store cannot be reached", () => {
  let shell: Shell;
  let counter: Counter;
  let payment: Payment;
  let offline: Offline;
  let host: ReturnType<typeof installFakeStore>;
  let ledger: ReturnType<typeof memoryLedger>;
  let storeDown: boolean;
  let kept: OutboxSale[];
  let carts: unknown[][];
  let refusal: ReturnType<typeof reply> | null;

  const down = () => {
    if (storeDown) throw new HostFailure("connect", "Couldn't connect to server");
  };

  beforeEach(async () => {
    localStorage.clear();
    localStorage.setItem("sarivo-login-username", "kasir");
    startClientAgain();
    storeDown = false;
    kept = [];
    carts = [];
    refusal = null;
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
        "GET /go-api/pos/products": () => {
          down();
          return refusal ?? reply(200, []);
        },
        "POST /go-api/pos/sales": () => {
          down();
          return refusal ?? reply(200, { success: true, sale_id: 70, reference_no: "SALE/0070" });
        },
      },
    });
    ledger = memoryLedger();
    shell = createShell({ ledger });
    counter = createCounter(shell);
    offline = createOffline(shell, {
      list: () => Promise.resolve(kept),
      update(sale) {
        kept = kept.map((s) => (s.key === sale.key ? sale : s));
        return Promise.resolve();
      },
      // One write: the row, the emptied cart and the end of the intent.
      finishOfflineSale(_host, cart, _customer, sale) {
        kept = [...kept, sale];
        carts.push(cart);
        return ledger.drop({ owner: sale.owner, kind: "sale", key: sale.key, subject: "", digest: "", request: null, at: 0 });
      },
    });
    payment = createPayment(shell);
    shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
    offline.startSending();
    await vi.waitFor(() => expect(shell.store.getState().config).not.toBeNull());
    catalogOf(shell).store.setState({ catalogIndex: index });
  });
  afterEach(() => {
    offline.dispose();
    removeFakeHost();
  });

  const sales = () => host.sent("/go-api/pos/sales");

  it("a search without an answer turns the counter offline and adds the scanned product from the cache", async () => {
    storeDown = true;
    counter.setSearchText("8991000000140");
    counter.enterSearch();
    await vi.waitFor(() => expect(shell.store.getState().cart).toHaveLength(1));
    expect(shell.store.getState().connection).toBe("offline");
    expect(shell.store.getState().cart[0]).toMatchObject({ id: 2, salePrice: 2000, available_stock: 5, konversi: 1 });
    // Offline, text filters the cache without asking the store.
    const asked = host.sent("/go-api/pos/products").length;
    counter.setSearchText("beras");
    counter.enterSearch();
    await vi.waitFor(() => expect(counter.store.getState().results.map((p) => p.id)).toEqual([1, 2]));
    expect(host.sent("/go-api/pos/products")).toHaveLength(asked);
  });

  it("a refusal from the store is never offline", async () => {
    refusal = reply(422, { message: "Gudang tidak valid." });
    counter.setSearchText("beras");
    counter.enterSearch();
    await vi.waitFor(() => expect(shell.notice.getState().text).toBe("Gudang tidak valid."));
    expect(shell.store.getState().connection).not.toBe("offline");
  });

  it("a cart whose online attempt was lost is kept under that attempt's key and body, and later sent byte for byte", async () => {
    shell.store.setState({ cart: [lineFromCatalog(catalog[0] ?? {}, 1), lineFromCatalog(catalog[1] ?? {}, 2)] });
    await payment.openPayment();
    storeDown = true;
    await payment.submitSale();
    const [lost] = [...ledger.rows.values()];
    expect(lost?.key).toMatch(/^desktop-sale-/);
    // The next search without an answer (or the badge) turns the counter offline.
    counter.setSearchText("beras");
    counter.enterSearch();
    await vi.waitFor(() => expect(shell.store.getState().connection).toBe("offline"));

    await payment.submitSale();
    expect(kept).toHaveLength(1);
    expect([kept[0]?.key, kept[0]?.request, kept[0]?.state]).toEqual([lost?.key, lost?.request, "pending"]);
    expect(kept[0]?.localNumber).toMatch(/^OFF-[0-9A-Z]+-\d{8}-1$/);
    expect([carts, ledger.rows.size, shell.store.getState().cart]).toEqual([[[]], 0, []]);
    expect(offline.unsentCount()).toBe(1);

    // The store answers again: the kept sale goes under the same key with the same body as the lost attempt.
    storeDown = false;
    shell.store.setState({ connection: "online" });
    await vi.waitFor(() => expect(kept[0]?.state).toBe("sent"));
    const [first, again] = sales();
    expect([again?.headers["Idempotency-Key"], again?.body]).toEqual([first?.headers["Idempotency-Key"], first?.body]);
    expect([kept[0]?.reference, kept[0]?.saleId, offline.unsentCount()]).toEqual(["SALE/0070", "70", 0]);
  });

  it("a lost cart changed before it is kept offline: sending it unchanged keeps the body that was sent, and the quantity added since stays to be sold", async () => {
    shell.store.setState({ cart: [lineFromCatalog(catalog[0] ?? {}, 1)] });
    await payment.openPayment();
    storeDown = true;
    await payment.submitSale();
    const [lost] = [...ledger.rows.values()];
    shell.store.setState((st) => ({ connection: "offline", cart: st.cart.map((l) => ({ ...l, qty: 3 })) }));
    payment.setAmount(0, "999999");
    await payment.submitSale();
    expect(kept).toEqual([]);
    expect(shell.store.getState().dialogs).toContain("intentUnknown");
    shell.actions.answerIntentQuestion("resend");
    await vi.waitFor(() => expect(kept).toHaveLength(1));
    expect([kept[0]?.key, kept[0]?.request]).toEqual([lost?.key, lost?.request]);
    // One was sent; the two taken since are not in that sale.
    expect(shell.store.getState().cart.map((l) => l.qty)).toEqual([2]);
    expect(carts.at(-1)).toEqual(shell.store.getState().cart);
    expect(shell.notice.getState().text).toMatch(/1 item tetap di keranjang/);
  });

  it("offline a balance left open (credit) is refused with its reason and nothing is kept", async () => {
    shell.store.setState({ cart: [lineFromCatalog(catalog[0] ?? {}, 1)], connection: "offline" });
    await payment.openPayment();
    expect(shell.store.getState().dialogs).toContain("payment");
    payment.setAmount(0, "500");
    await payment.submitSale();
    expect(shell.notice.getState().text).toBe(creditOfflineText);
    expect([kept, shell.store.getState().cart.length, sales()]).toEqual([[], 1, []]);
  });

  it("a kept sale whose lines the store refused goes back into the cart as a new sale; the row stays", async () => {
    shell.store.setState({ cart: [lineFromCatalog(catalog[2] ?? {}, 1)], connection: "offline" });
    await payment.openPayment();
    await payment.submitSale();
    expect(kept).toHaveLength(1);
    refusal = reply(422, { message: "Produk 3 tidak ditemukan." });
    await offline.sendNow();
    expect([kept[0]?.state, kept[0]?.message]).toEqual(["refused", "Produk 3 tidak ditemukan."]);
    expect(offline.unsentCount()).toBe(1);
    await offline.loadIntoCart(kept[0]?.key ?? "");
    expect(shell.store.getState().cart.map((l) => [l.id, l.qty])).toEqual([[3, 1]]);
    expect([kept.length, kept[0]?.state, offline.unsentCount()]).toEqual([1, "reloaded", 0]);
  });

  it("the register does not close while kept sales are unsent, and closes once the store has them", async () => {
    shell.store.setState({ cart: [lineFromCatalog(catalog[0] ?? {}, 1)], connection: "offline" });
    await payment.openPayment();
    await payment.submitSale();
    const register = createRegisterArea(shell);
    shell.store.setState({ register: { has_open_register: true, user_id: 1 } });
    register.prepareClose();
    await register.close();
    expect(shell.notice.getState().text).toBe(unsentRegisterText(1));
    expect(host.sent("/go-api/pos/register/close")).toEqual([]);

    storeDown = false;
    shell.store.setState({ connection: "online" });
    await vi.waitFor(() => expect(kept[0]?.state).toBe("sent"));
    await register.close();
    expect(host.sent("/go-api/pos/register/close")).toHaveLength(1);
  });
});

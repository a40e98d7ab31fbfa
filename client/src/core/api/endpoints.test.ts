import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshToken, installFakeHost, removeFakeHost, reply } from "../testing/fakeHost";
import { StoreFailure } from "../failure";
import type { Session } from "../session";
import type { PaymentAttachment } from "../types";
import * as catalog from "./catalog";
import * as config from "./config";
import * as customers from "./customers";
import * as expenses from "./expenses";
import * as register from "./register";
import * as sales from "./sales";
import { HostFailure } from "../host";

const uuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
let session: Session;
let host: ReturnType<typeof installFakeHost>;
let answer: unknown;

beforeEach(() => {
  session = { host: "https://toko", token: "long", accessToken: freshToken() };
  answer = { success: true, status: "success", data: {}, item: {}, rows: [] };
  host = installFakeHost(() => reply(200, answer));
  vi.spyOn(Date, "now").mockReturnValue(1_765_000_000_000);
});
afterEach(() => {
  removeFakeHost();
  vi.restoreAllMocks();
});

const product = (id: number, subtotal: number, unitQuantity: number, quantity = 1) => ({
  product_id: id,
  quantity,
  unit_quantity: unitQuantity,
  subtotal,
});
const payment = (paid_by: string, amount: number, attachment: PaymentAttachment | null = null) => ({
  paid_by,
  amount,
  payment_note: "",
  balance_amount: 0,
  attachment,
  bank_mutation_token: "",
  bank_mutation_bypass: "0" as const,
  bank_mutation_bypass_reason: "",
});

interface Case {
  name: string;
  run: () => Promise<unknown>;
  method: string;
  path: string;
  body?: string | null;
  key?: RegExp | null;
  headers?: Record<string, string>;
  /** Declared safe to send twice (a kept connection may carry it); nothing else may be. */
  repeatable?: true;
}

const form = { "Content-Type": "application/x-www-form-urlencoded" };
const fresh = { "Cache-Control": "no-cache", Pragma: "no-cache" };

const cases: Case[] = [
  {
    name: "register summary (fresh)",
    run: () => register.apiGetRegisterSummary(session),
    method: "GET",
    path: "/go-api/pos/register-summary?_=1765000000000",
    headers: fresh,
    key: null,
  },
  {
    name: "register payment history",
    run: () => register.apiGetRegisterPaymentHistory(session, "TRANSFER BCA"),
    method: "GET",
    path: "/go-api/pos/register-payment-history?method=TRANSFER+BCA&_=1765000000000",
    headers: fresh,
  },
  {
    name: "open register",
    run: () => register.apiOpenRegister(session, 150000),
    method: "POST",
    path: "/go-api/pos/register/open",
    body: "cash_in_hand=150000&opening_cash=150000&note=",
    key: new RegExp(`^desktop-register-open-${uuid}$`),
    headers: form,
  },
  {
    name: "add cash",
    run: () => register.apiAddRegisterCash(session, 5000, "Receh"),
    method: "POST",
    path: "/go-api/pos/register/add-cash",
    body: "amount=5000&note=Receh",
    key: new RegExp(`^desktop-register-add-cash-${uuid}$`),
  },
  {
    name: "close with a negative cash count",
    run: () => register.apiCloseRegister(session, { cash: -2500, transfer: 0, cc: 0, note: "kurang" }, 7),
    method: "POST",
    path: "/go-api/pos/register/close",
    body: "total_cash=-2500&total_cash_submitted=-2500&total_cheques=0&total_cheques_submitted=0&total_cc_slips=0&total_cc_slips_submitted=0&note=kurang&transfer_opened_bills=no&user_id=7",
    key: new RegExp(`^desktop-register-close-${uuid}$`),
  },
  {
    name: "expense from a date-time field",
    run: () =>
      expenses.apiCreateExpense(session, {
        categoryId: 1,
        warehouseId: 2,
        amount: 50000,
        paidBy: "CASH",
        date: "2026-12-15T09:30",
      }),
    method: "POST",
    path: "/go-api/expenses",
    body: "category_id=1&warehouse_id=2&amount=50000&paid_by=CASH&reference=&note=&date=2026-12-15+09%3A30%3A00",
    key: new RegExp(`^desktop-expense-${uuid}$`),
  },
  {
    name: "expense list",
    run: () => expenses.apiListExpenses(session, { limit: 100, warehouse: 1, search: "  listrik ", startDate: "2026-12-01" }),
    method: "GET",
    path: "/go-api/expenses?limit=100&offset=0&warehouse_id=1&search=listrik&start_date=2026-12-01",
  },
  {
    name: "featured flag",
    run: () => catalog.apiSetProductFeatured(session, 42, true),
    method: "PATCH",
    path: "/go-api/pos/desktop/products/42/featured",
    body: "featured=1",
    key: new RegExp(`^desktop-product-featured-42-true-${uuid}$`),
  },
  {
    name: "product search",
    run: () => catalog.apiSearchProducts(session, "indomie goreng", 1, null),
    method: "GET",
    path: "/go-api/pos/products?term=indomie+goreng&catg=0&limit=10&warehouse_id=1",
  },
  {
    name: "desktop catalog",
    run: () => catalog.apiGetDesktopProducts(session, "gudang 1"),
    method: "GET",
    path: "/go-api/pos/desktop/products?warehouse_id=gudang%201",
  },
  {
    name: "product detail",
    run: () => catalog.apiGetProductDetail(session, 5, 1, 9),
    method: "GET",
    path: "/go-api/pos/product-detail?product_id=5&include_history=0&warehouse_id=1&customer_id=9",
  },
  {
    name: "cart correction keeps repeats and has no key",
    run: () => catalog.apiCorrectCart(session, [3, "3", 8], 1),
    method: "POST",
    path: "/go-api/pos/cart-correction",
    body: '{"warehouse_id":1,"items":[{"product_id":3},{"product_id":"3"},{"product_id":8}]}',
    key: null,
    headers: { "Content-Type": "application/json" },
    repeatable: true,
  },
  {
    name: "cart correction without a warehouse sends null",
    run: () => catalog.apiCorrectCart(session, [3], ""),
    method: "POST",
    path: "/go-api/pos/cart-correction",
    body: '{"warehouse_id":null,"items":[{"product_id":3}]}',
    repeatable: true,
  },
  {
    name: "customer search",
    run: () => customers.apiSearchCustomers(session, "budi s"),
    method: "GET",
    path: "/go-api/pos/customers?term=budi%20s&limit=7",
  },
  {
    name: "open orders page 2",
    run: () => sales.apiListOpenOrders(session, 2),
    method: "GET",
    path: "/go-api/pos/open-orders?page=2&per_page=10",
  },
  {
    name: "delete open order",
    run: () => sales.apiDeleteOpenOrder(session, 12),
    method: "DELETE",
    path: "/go-api/pos/open-orders/12",
    body: null,
    key: new RegExp(`^desktop-open-order-delete-12-${uuid}$`),
  },
  {
    name: "sales list page 3",
    run: () =>
      sales.apiListSales(session, {
        page: 3,
        search: " SALE ",
        paymentStatus: "unpaid",
        saleStatus: "all",
        endDate: "2026-12-15",
      }),
    method: "GET",
    path:
      "/go-api/sales?draw=1&start=50&length=25&order%5B0%5D%5Bcolumn%5D=1&order%5B0%5D%5Bdir%5D=desc&lite=1&include_payment_methods=1" +
      "&search%5Bvalue%5D=SALE&search=SALE&end_date=2026-12-15&date_end=2026-12-15&payment_status=unpaid",
  },
  {
    name: "pos bank mutation check has no key",
    run: () =>
      sales.apiVerifyBankMutation(session, { bank: "TRANSFER BCA", amount: 50000, senderName: "Budi", date: "2026-12-15" }),
    method: "POST",
    path: "/go-api/pos/bank-mutation/verify",
    body: "bank=TRANSFER+BCA&amount=50000&sender_name=Budi&date=2026-12-15",
    key: null,
  },
  {
    name: "later payment on one sale",
    run: () =>
      sales.apiAddSalePayment(session, {
        saleId: 9,
        amount: 20000,
        paidBy: "CASH",
        allocations: [{ sale_id: 9, amount: 20000 }],
      }),
    method: "POST",
    path: "/go-api/sales/9/payments",
    body: "sale_id=9&amount-paid=20000&paid_by=CASH&reference_no=&note=&bank_mutation_token=&bank_mutation_bypass=0&bank_mutation_bypass_reason=&allocations=",
    key: new RegExp(`^desktop-sale-payment-${uuid}$`),
    headers: form,
  },
  {
    name: "later payment spread over two sales",
    run: () =>
      sales.apiAddSalePayment(session, {
        saleId: 9,
        amount: 30000,
        paidBy: "CASH",
        allocations: [
          { sale_id: 9, amount: 20000 },
          { sale_id: 4, amount: 10000 },
        ],
      }),
    method: "POST",
    path: "/go-api/sales/9/payments/distribute",
    body:
      "sale_id=9&amount-paid=30000&paid_by=CASH&reference_no=&note=&bank_mutation_token=&bank_mutation_bypass=0&bank_mutation_bypass_reason=" +
      "&allocations=%5B%7B%22sale_id%22%3A9%2C%22amount%22%3A20000%7D%2C%7B%22sale_id%22%3A4%2C%22amount%22%3A10000%7D%5D",
  },
];

describe("endpoint wire formats", () => {
  it.each(cases)("$name", async (c) => {
    // Only the request is looked at here; what an answer of another shape does is below.
    await c.run().catch(() => undefined);
    const [request] = host.requests();
    expect(request?.method).toBe(c.method);
    expect(request?.url).toBe(`https://toko${c.path}`);
    if (c.body !== undefined) expect(request?.body).toBe(c.body);
    if (c.key === null) expect(request?.headers["Idempotency-Key"]).toBeUndefined();
    if (c.key) expect(request?.headers["Idempotency-Key"]).toMatch(c.key);
    if (c.headers) expect(request?.headers).toMatchObject(c.headers);
    expect(request?.repeatable ?? false).toBe(c.repeatable ?? false);
  });

  it("sends nothing where there is nothing to ask", async () => {
    expect(await catalog.apiCorrectCart(session, [], 1)).toEqual([]);
    expect(await catalog.apiGetProductLastPrices(session, 5, null)).toEqual([]);
    await customers.apiCheckCustomerPhone(session, 1, "(08) 12-34 ext");
    await expect(sales.apiGetPaymentAttachment(session, "https://other/go-api/payment-attachments/a.jpg")).rejects.toThrow(
      "Alamat bukti pembayaran tidak valid.",
    );
    await expect(sales.apiGetPaymentAttachment(session, "https://toko/go-api/sales/1")).rejects.toThrow(
      "Alamat bukti pembayaran tidak valid.",
    );
    expect(host.calls).toHaveLength(0);
  });
});

describe("sales", () => {
  it.each([
    [[payment("CASH", 30000)], "paid"],
    [[payment("CASH", 0)], "due"],
    [[payment("CASH", 15000)], "partial"],
  ])("payment status of %j is %s", async (payments, status) => {
    await sales.apiSubmitSale(session, {
      customerId: 1,
      warehouseId: 1,
      billerId: 1,
      products: [product(1, 30000, 2)],
      payments,
    });
    expect(new URLSearchParams(host.requests()[0]?.body ?? "").get("payment_status")).toBe(status);
  });

  it("submits the form in order with the caller's key, quantity falling back to quantity", async () => {
    await sales.apiSubmitSale(session, {
      idempotencyKey: "desktop-sale-fixed",
      customerId: 3,
      warehouseId: 1,
      billerId: 2,
      products: [product(1, 10000, 2), product(2, 0, 0, 5)],
      payments: [payment("CASH", 10000)],
      note: "catatan",
      dueDate: "2026-12-31",
      deleteId: 44,
    });
    const request = host.requests()[0];
    const fields = [...new URLSearchParams(request?.body ?? "").entries()];
    expect(fields.map(([k]) => k)).toEqual([
      "customer",
      "customer_id",
      "warehouse",
      "warehouse_id",
      "biller",
      "biller_id",
      "pegawai",
      "pos",
      "pos_note",
      "staff_note",
      "order_discount_id",
      "sale_status",
      "order_discount",
      "order_tax",
      "shipping",
      "products",
      "payments",
      "total_items",
      "total_quantity",
      "total",
      "grand_total",
      "total_discount",
      "total_tax",
      "payment_status",
      "paid",
      "due_date",
      "delete_id",
    ]);
    const get = (k: string) => fields.find(([key]) => key === k)?.[1];
    expect(get("total_quantity")).toBe("7");
    expect(get("total")).toBe("10000");
    expect(get("payments")).not.toContain("attachment");
    expect(request?.headers).toMatchObject({
      "Content-Type": "application/x-www-form-urlencoded; charset=UTF-8",
      "Idempotency-Key": "desktop-sale-fixed",
    });
  });

  it("sends proofs as multipart inside the host, one file per paying row that has one", async () => {
    const proof = { name: "bukti.jpg", mime: "image/jpeg", dataBase64: "AAEC" };
    await sales.apiSubmitSale(session, {
      customerId: 1,
      warehouseId: 1,
      billerId: 1,
      products: [product(1, 30000, 1)],
      payments: [payment("CASH", 10000), payment("TRANSFER BCA", 20000, proof)],
    });
    const [upload] = host.calls.filter((c) => c.command === "api_multipart_request");
    const request = upload?.args.request as {
      url: string;
      fields: Record<string, string>;
      files: unknown[];
      headers: Record<string, string>;
    };
    expect(request.url).toBe("https://toko/go-api/pos/sales");
    expect(request.files).toEqual([{ field: "payment_attachment_1", ...proof }]);
    expect(request.fields.payments).not.toContain("attachment");
    expect(request.headers["Idempotency-Key"]).toMatch(new RegExp(`^desktop-sale-${uuid}$`));
  });

  it("holds a sale with suspend and no money fields", async () => {
    await sales.apiHoldSale(session, {
      customerId: 1,
      customerName: "Umum",
      warehouseId: 1,
      billerId: 1,
      products: [product(1, 100, 1)],
      note: "Meja 4",
    });
    const request = host.requests()[0];
    const fields = new URLSearchParams(request?.body ?? "");
    expect(fields.get("suspend")).toBe("1");
    expect(fields.get("suspend_note")).toBe("Meja 4");
    expect(fields.has("payments")).toBe(false);
    expect(request?.headers["Idempotency-Key"]).toMatch(new RegExp(`^desktop-hold-${uuid}$`));
  });
});

describe("answers of the wrong shape", () => {
  it.each([
    ["payment methods", () => config.apiGetPaymentMethods(session), { success: true, data: { rows: {} } }, []],
    ["desktop catalog", () => catalog.apiGetDesktopProducts(session, 1), { rows: [] }, []],
    ["last prices", () => catalog.apiGetProductLastPrices(session, 1, 2), { status: "error" }, []],
    ["register rows", () => register.apiGetRegisterCashHistory(session), { rows: null }, []],
    ["expenses", () => expenses.apiListExpenses(session), { total_amount: "x" }, { items: [], totalAmount: 0 }],
    ["health", () => config.apiCheckHealth(session), { status: "ok" }, false],
    ["sales list", () => sales.apiListSales(session), { data: {} }, []],
    ["customer form config", () => customers.apiGetCustomerFormConfig(session), [], {}],
    ["product search", () => catalog.apiSearchProducts(session, "beras"), { rows: [{ id: 1 }] }, []],
    ["customer search", () => customers.apiSearchCustomers(session, "budi"), [{ id: 1 }, "x", null, [2]], [{ id: 1 }]],
  ])("%s gives the empty result", async (_name, run, shape, empty) => {
    answer = shape;
    await expect(run()).resolves.toEqual(empty);
  });

  it.each([
    ["pos config", () => config.apiGetPosConfig(session), { success: false }, "Konfigurasi POS tidak tersedia."],
    ["cart correction", () => catalog.apiCorrectCart(session, [1], 1), { status: "success", items: "x" }, "Koreksi cart gagal."],
    [
      "cart correction refused",
      () => catalog.apiCorrectCart(session, [1], 1),
      { status: "error", message: "Gudang tidak valid." },
      "Gudang tidak valid.",
    ],
    ["product detail", () => catalog.apiGetProductDetail(session, 1), { status: "error" }, "Detail produk tidak ditemukan."],
    ["sale detail", () => sales.apiGetSaleDetail(session, 1), { success: false, error: "hilang" }, "hilang"],
    ["print data", () => sales.apiGetSalePrintData(session, 1), {}, "Data cetak penjualan tidak tersedia."],
    ["invoice", () => sales.apiGetInvoiceUrl(session, 1), null, "Tautan invoice tidak tersedia."],
    [
      "phone check",
      () => customers.apiCheckCustomerPhone(session, 1, "081234567890"),
      { success: true, available: false },
      "Nomor HP/WA sudah digunakan pelanggan lain.",
    ],
  ])("%s fails with its text", async (_name, run, shape, message) => {
    answer = shape;
    await expect(run()).rejects.toThrow(message);
  });

  it("maps payment methods and reads the created customer", async () => {
    answer = { success: true, data: { rows: [{ code: "QRIS", name: "QRIS", id: 4 }] } };
    expect(await config.apiGetPaymentMethods(session)).toEqual([{ value: "QRIS", label: "QRIS" }]);
    answer = { success: true, id: 9, data: { name: "Budi" } };
    expect(await customers.apiCreateCustomer(session, [])).toEqual({ name: "Budi", id: 9 });
    answer = { success: false, error: "duplikat" };
    await expect(customers.apiCreateCustomer(session, [])).rejects.toMatchObject({ kind: "refused", message: "duplikat" });
    expect(sales.readSaleAnswer({ success: true, data: { id: 5 } })).toEqual({ saleId: "5", reference: "" });
    answer = { success: false };
    await expect(sales.apiGetOpenOrder(session, 1)).rejects.toMatchObject({ message: "Open Order tidak ditemukan." });
    answer = { success: true, sale: { id: 1 } };
    expect(await sales.apiGetOpenOrder(session, 1)).toEqual({ success: true, sale: { id: 1 }, items: [] });
    answer = { sale: { id: 2 } };
    expect(await sales.apiGetPaymentForm(session, 2)).toEqual({ sale: { id: 2 } });
    answer = { success: true, data: { open_sales: [] } };
    expect(await sales.apiGetPaymentForm(session, 2)).toEqual({ open_sales: [] });
  });
});

describe("what a store call makes of its answer", () => {
  const sale = () => sales.apiSubmitSale(session, { customerId: 1, warehouseId: 1, billerId: 1, products: [], payments: [] });
  const hold = () =>
    sales.apiHoldSale(session, { customerId: 1, customerName: "Umum", warehouseId: 1, billerId: 1, products: [], note: "" });
  const addCash = () => register.apiAddRegisterCash(session, 1000);
  const expense = () => expenses.apiCreateExpense(session, { categoryId: 1, warehouseId: 1, amount: 1, paidBy: "cash" });
  const payment = () => sales.apiAddSalePayment(session, { saleId: 9, amount: 1, paidBy: "CASH" });
  const both = { success: false, message: "pesan", error: "galat" };

  it("never declares a call that moves money or goods safe to send twice", async () => {
    for (const call of [sale, hold, addCash, expense, payment]) await call().catch(() => undefined);
    const sent = host.requests();
    expect(sent).toHaveLength(5);
    for (const request of sent) expect(request.repeatable, request.url).toBeUndefined();
  });

  it.each<[string, () => Promise<unknown>, ReturnType<typeof reply>, unknown]>([
    [
      "a sale stored",
      sale,
      reply(200, { success: true, data: { sale_id: 7, reference_no: "SALE/7" } }),
      { saleId: "7", reference: "SALE/7" },
    ],
    ["a sale refused: error first", sale, reply(200, both), { kind: "refused", status: 200, message: "galat" }],
    ["a hold refused: error first", hold, reply(200, both), { kind: "refused", message: "galat" }],
    ["a later payment refused: message first", payment, reply(200, both), { kind: "refused", message: "pesan" }],
    ["a sale that says neither", sale, reply(201, { data: {} }), { kind: "unreadable", status: 200, message: "" }],
    ["a sale with status error only", sale, reply(200, { status: "error" }), { kind: "unreadable" }],
    ["a register write without success", addCash, reply(200, { data: {} }), undefined],
    ["a register write refused", addCash, reply(200, { success: false, message: "Belum dibuka." }), { kind: "refused" }],
    ["a register write that is no record", addCash, reply(200, ""), { kind: "unreadable" }],
    [
      "an expense with status error",
      expense,
      reply(200, { status: "error", message: "Kategori?" }),
      { kind: "refused", message: "Kategori?" },
    ],
    ["an expense with an empty answer", expense, reply(200, ""), undefined],
    [
      "a 400",
      addCash,
      reply(400, { message: "Data tidak lengkap." }),
      { kind: "refused", status: 400, message: "Data tidak lengkap." },
    ],
    ["a 404 without a body", addCash, reply(404, ""), { kind: "refused", status: 404, message: "HTTP 404" }],
    ["a 413", addCash, reply(413, { error: "Terlalu besar." }), { kind: "refused", status: 413, message: "Terlalu besar." }],
    ["a 422", addCash, reply(422, { message: "x" }), { kind: "refused", status: 422 }],
    ["a 401 that is not token_expired", addCash, reply(401, { message: "Token tidak valid." }), { kind: "expired", status: 401 }],
    ["a 403", addCash, reply(403, { message: "Dilarang." }), { kind: "faulted", status: 403 }],
    ["a 409", addCash, reply(409, { message: "Kunci dipakai." }), { kind: "faulted", status: 409 }],
    ["a 500", addCash, reply(500, { message: "Galat server." }), { kind: "faulted", status: 500 }],
    ["a gateway's 502", addCash, reply(502, "<html>"), { kind: "unreadable", status: 502 }],
    ["a gateway's 504 in JSON", addCash, reply(504, {}), { kind: "unreachable", status: 504, message: "HTTP 504" }],
    ["an answer that is not JSON", addCash, reply(200, "<html>"), { kind: "unreadable", status: 200 }],
  ])("%s", async (_name, run, answered, expected) => {
    installFakeHost(() => answered);
    const outcome = await run().catch((failure: unknown) => failure);
    if (expected !== undefined && "kind" in (expected as object)) {
      expect(outcome).toBeInstanceOf(StoreFailure);
      expect(outcome).toMatchObject(expected as object);
    } else {
      expect(outcome).toEqual(expected);
    }
  });

  it("a host that could not reach the store fails as unreachable, the host's own text kept as the detail", async () => {
    installFakeHost(() => {
      throw new HostFailure("timeout", "Koneksi API gagal: Timeout was reached");
    });
    await expect(addCash()).rejects.toMatchObject({
      kind: "unreachable",
      status: 0,
      byHost: true,
      message: "",
      detail: "Koneksi API gagal: Timeout was reached",
    });
  });
});

import { describe, expect, it } from "vitest";
import {
  addedRowMethod,
  canSubmit,
  defaultDueDate,
  paymentLine,
  pressQuickCash,
  quickCashLabel,
  quickCashValues,
  resetQuickCash,
  resumedLines,
  saleBiller,
  salePayments,
  saleRecord,
  type SubmitState,
} from "./checkout";
import { cartLine } from "./testing/cartLine";

const line = cartLine({ displayName: "Beras", salePrice: 95000 });

describe("payments and change", () => {
  it.each([
    ["one cash row over the total", [paymentLine("CASH", 100000)], [5000]],
    ["cash 50,000 then transfer 60,000", [paymentLine("CASH", 50000), paymentLine("TRANSFER BCA", 60000)], [0, 15000]],
    ["rows without amount are left out", [paymentLine("CASH", 0), paymentLine("QRIS", 95000)], [0]],
  ])("%s", (_name, rows, change) => {
    expect(salePayments(rows, 95000).map((p) => p.balance_amount)).toEqual(change);
  });

  it("no qualifying row gives the single CASH 0 record, in wire form", () => {
    expect(JSON.stringify(salePayments([paymentLine("CASH", 0)], 95000))).toBe(
      JSON.stringify([
        {
          paid_by: "CASH",
          amount: 0,
          payment_note: "",
          balance_amount: 0,
          bank_mutation_token: "",
          bank_mutation_bypass: "0",
          bank_mutation_bypass_reason: "",
        },
      ]),
    );
  });

  it("a bank row in wire form", () => {
    const row = {
      ...paymentLine("TRANSFER BCA", 95000),
      note: "bca",
      attachment: { name: "a.png", mime: "image/png", dataBase64: "AA==" },
      mutationToken: "tok",
    };
    expect(JSON.stringify(salePayments([row], 95000))).toBe(
      JSON.stringify([
        {
          paid_by: "TRANSFER BCA",
          amount: 95000,
          payment_note: "bca",
          balance_amount: 0,
          attachment: { name: "a.png", mime: "image/png", dataBase64: "AA==" },
          bank_mutation_token: "tok",
          bank_mutation_bypass: "0",
          bank_mutation_bypass_reason: "",
        },
      ]),
    );
  });
});

describe("quick cash", () => {
  it("prefilled total, then 50K → 50,000 → 100,000; X → 0 and no counts", () => {
    let row = paymentLine("CASH", 95000);
    row = pressQuickCash(row, 50000, 95000);
    expect([row.amount, row.quickCounts[50000]]).toEqual([50000, 1]);
    row = pressQuickCash(row, 50000, 95000);
    expect([row.amount, row.quickCounts[50000]]).toEqual([100000, 2]);
    row = resetQuickCash(row);
    expect([row.amount, row.quickCounts]).toEqual([0, {}]);
  });

  it("labels and the method of an added row", () => {
    expect(quickCashValues.map(quickCashLabel)).toEqual(["0.5", "1K", "2K", "5K", "10K", "20K", "50K", "75K", "100K"]);
    expect(
      addedRowMethod([
        { value: "CASH", label: "Tunai" },
        { value: "QRIS", label: "QRIS" },
      ]),
    ).toBe("QRIS");
    expect(addedRowMethod([{ value: "cash", label: "Tunai" }])).toBe("cash");
    expect(addedRowMethod([])).toBe("CASH");
  });
});

describe("Proses Pembayaran", () => {
  const mutation = { enabled: true, banks: ["transfer bca"], can_bypass: true };
  const ready: SubmitState = {
    saving: false,
    phoneChecking: false,
    phoneError: "",
    phone: "",
    customerSelected: true,
    warehouseId: "1",
    rows: [paymentLine("CASH", 95000)],
    mutation,
    lines: [line],
    cartTotal: 95000,
    dueDate: "",
  };
  const proof = { name: "p.png", mime: "image/png", dataBase64: "" };
  it.each<[string, Partial<SubmitState>, boolean]>([
    ["paid in cash", {}, true],
    ["while saving", { saving: true }, false],
    ["while the phone is checked", { phoneChecking: true }, false],
    ["with a phone error", { phoneError: "dipakai" }, false],
    ["without a customer", { customerSelected: false }, false],
    ["without a warehouse", { warehouseId: "" }, false],
    ["transfer without proof", { rows: [paymentLine("QRIS", 95000)] }, false],
    ["transfer with proof", { rows: [{ ...paymentLine("QRIS", 95000), attachment: proof }] }, true],
    ["bank row unverified", { rows: [{ ...paymentLine("TRANSFER BCA", 95000), attachment: proof }] }, false],
    ["bank row verified", { rows: [{ ...paymentLine("TRANSFER BCA", 95000), attachment: proof, mutationToken: "t" }] }, true],
    [
      "bank row skipped without reason",
      { rows: [{ ...paymentLine("TRANSFER BCA", 95000), attachment: proof, mutationBypass: true }] },
      false,
    ],
    [
      "bank row skipped with reason",
      { rows: [{ ...paymentLine("TRANSFER BCA", 95000), attachment: proof, mutationBypass: true, mutationBypassReason: "x" }] },
      true,
    ],
    ["a line under cost", { lines: [{ ...line, cost_price: 99000 }] }, false],
    ["credit: invalid phone", { rows: [paymentLine("CASH", 0)], phone: "0812", dueDate: "2026-12-22" }, false],
    ["credit: no due date", { rows: [paymentLine("CASH", 0)], phone: "081234567890" }, false],
    ["credit: phone and due date", { rows: [paymentLine("CASH", 0)], phone: "081234567890", dueDate: "2026-12-22" }, true],
  ])("%s → %s", (_name, change, enabled) => expect(canSubmit({ ...ready, ...change })).toBe(enabled));
});

describe("the sale record and its key", () => {
  const input = {
    customerId: 5,
    warehouseId: "1",
    billerId: "1",
    lines: [line],
    rows: [paymentLine("CASH", 0)],
    cartTotal: 95000,
    note: "",
    staffNote: "",
    dueDate: "2026-12-22",
    heldOrderId: "12",
  };

  it("carries the due date only on credit and the held order only when resumed", () => {
    expect(saleRecord(input)).toMatchObject({ dueDate: "2026-12-22", deleteId: "12" });
    const paid = saleRecord({ ...input, rows: [paymentLine("CASH", 95000)], heldOrderId: null });
    expect(paid).not.toHaveProperty("dueDate");
    expect(paid).not.toHaveProperty("deleteId");
  });

  it("biller: the working one, else the configuration's fallbacks", () => {
    expect(saleBiller("3", {})).toBe("3");
    expect(saleBiller("", { user: { biller: 4 }, default_biller: 5 })).toBe("4");
    expect(saleBiller("", { default_biller_id: 6, billers: [{ id: 7 }] })).toBe("6");
    expect(saleBiller("", { billers: [{ id: 7 }] })).toBe("7");
    expect(saleBiller("", {})).toBe("");
  });

  it.each([
    [0, "2026-12-22"],
    [30, "2027-01-14"],
    ["14", "2026-12-29"],
    [-3, "2026-12-22"],
  ])("due date for a term of %j days is %s", (term, due) => expect(defaultDueDate(term, new Date(2026, 11, 15))).toBe(due));
});

describe("resuming an open order", () => {
  it("maps each item and reverses the order", () => {
    const lines = resumedLines("12", [
      {
        product_id: 1,
        product_unit_id: 2,
        product_name: "A",
        quantity: "3",
        real_unit_price: "9000",
        product_unit_name: "Box",
        konversi: 12,
        item_discount: 500,
        fee: 0,
        admin: 0,
        serial_no: "SN1",
        expired_product: "2027-01-01",
        extra: "kept",
      },
      { product_id: 2, product_name: "", quantity: 0, unit_price: "abc", product_unit_code: "pcs", konversi: 0, discount: 100 },
      { product_id: 3, product_name: "C", quantity: 1, unit_price: 700 },
    ]);
    expect(lines.map((l) => l.cartId)).toEqual(["open-12-3-unit", "open-12-2-unit", "open-12-1-2"]);
    expect(lines[2]).toMatchObject({
      id: 1,
      displayName: "A",
      qty: 3,
      salePrice: 9000,
      unit: "Box",
      unitId: 2,
      konversi: 12,
      discount: 500,
      serialNo: "SN1",
      expiredProduct: "2027-01-01",
      extra: "kept",
    });
    expect(lines[1]).toMatchObject({ displayName: "Produk", qty: 1, salePrice: 0, unit: "pcs", konversi: 1, discount: 100 });
    expect(lines[0]).toMatchObject({ unit: "pcs", fee: 700, salePrice: 700 });
    expect(lines[1]).not.toHaveProperty("unitId");
  });
});

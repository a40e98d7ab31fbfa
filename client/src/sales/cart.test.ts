import { cartLine } from "./testing/cartLine";
import { describe, expect, it } from "vitest";
import {
  applyCorrection,
  buildLine,
  buildSaleProducts,
  chosenUnit,
  correctionNotice,
  finishEditedLine,
  lineChecks,
  lineLabels,
  lineSubtotal,
  mergeLine,
  overpricedText,
  steppedUnit,
  withUnit,
  type CartLine,
} from "./cart";
import { isValidPhone, normalizePhone } from "../core/format";

function line(fields: Partial<CartLine> & Record<string, unknown> = {}): CartLine {
  return cartLine({ id: 7, displayName: "Gula Pasir", salePrice: 10000, ...fields });
}

describe("line subtotal and checks", () => {
  it.each([
    ["goods with discount and tax", line({ salePrice: 9000, discount: 1000, qty: 3, item_tax: 500 }), 24500],
    ["nominal: amount × konversi + fee + admin", line({ txn_kind: "topup", qty: 50000, fee: 1000, admin: 500 }), 51500],
    ["nominal with konversi 0 counts 1", line({ txn_kind: "digital", qty: 20000, konversi: 0, fee: 0 }), 20000],
    ["stock-free, not nominal", line({ txn_kind: "semi_digital", qty: 2, salePrice: 5000 }), 10000],
  ])("%s", (_name, l, subtotal) => expect(lineSubtotal(l)).toBe(subtotal));

  it.each([
    ["3 boxes of 12 over stock 30", line({ qty: 3, konversi: 12, available_stock: 30 }), { exceed: true, danger: true }],
    ["3 boxes of 12 within stock 36", line({ qty: 3, konversi: 12, available_stock: 36 }), { exceed: false, danger: false }],
    ["no stock given: no limit", line({ qty: 99 }), { exceed: false }],
    [
      "9,000 − 1,000 under avg HPP 8,500",
      line({ salePrice: 9000, discount: 1000, avg_hpp: 8500 }),
      { belowCost: true, warning: true },
    ],
    ["at cost is not below", line({ salePrice: 8000, cost_price: 8000 }), { belowCost: false }],
    ["nominal never below cost", line({ txn_kind: "tarik_tunai", salePrice: 1, cost_price: 5000 }), { belowCost: false }],
    [
      "'txn:topup' is nominal and stock-free",
      line({ txn_kind: " txn:topup ", qty: 9, available_stock: 1, cost_price: 99 }),
      { exceed: false, belowCost: false },
    ],
    [
      "semi_digital: stock-free but priced",
      line({ txn_kind: "semi_digital", available_stock: 0, qty: 2, cost_price: 20000 }),
      { exceed: false, belowCost: true },
    ],
    ["quantity 0 is invalid", line({ qty: 0 }), { invalid: true, danger: true }],
    [
      "missing product is invalid, not a warning",
      line({ correctionMissing: true, avg_hpp: 99999 }),
      { invalid: true, warning: false },
    ],
  ])("%s", (_name, l, expected) => expect(lineChecks(l)).toMatchObject(expected));
});

describe("cart labels", () => {
  // Below cost is named on every line below cost, whatever else is wrong with it.
  it.each([
    ["below cost only", line({ salePrice: 9000, avg_hpp: 9500 }), ["Harga di bawah modal/HPP"]],
    [
      "below cost and over stock",
      line({ salePrice: 9000, avg_hpp: 9500, qty: 3, available_stock: 2 }),
      ["Stok tidak cukup", "Harga di bawah modal/HPP"],
    ],
    [
      "below cost and quantity 0",
      line({ salePrice: 9000, cost_price: 9500, qty: 0 }),
      ["Produk/qty tidak valid", "Harga di bawah modal/HPP"],
    ],
    ["over stock at a fair price", line({ qty: 3, available_stock: 2 }), ["Stok tidak cukup"]],
    ["nothing wrong", line(), []],
  ])("%s", (_name, l, labels) => expect(lineLabels(lineChecks(l))).toEqual(labels));
});

describe("mergeLine", () => {
  const old = line({ cartId: "7-old", qty: 2, salePrice: 9500, discount: 500, available_stock: 10, correctionMissing: true });
  const other = line({ id: 8, cartId: "8-x" });

  it("adds up an equal line, keeps its price, discount and key, takes fresh stock, moves it to the front", () => {
    const fresh = line({ cartId: "7-new", salePrice: 12000, available_stock: 4, avg_hpp: 7000 });
    const merged = mergeLine([other, old], fresh);
    expect(merged.map((l) => l.cartId)).toEqual(["7-old", "8-x"]);
    expect(merged[0]).toMatchObject({ qty: 3, salePrice: 9500, discount: 500, available_stock: 4, avg_hpp: 7000 });
    expect(merged[0]).not.toHaveProperty("correctionMissing");
  });

  it("another unit is another line, in front", () => {
    const box = line({ cartId: "7-box", unitId: 2, unit: "Box" });
    expect(mergeLine([old], box).map((l) => l.cartId)).toEqual(["7-box", "7-old"]);
  });

  it("unit identity falls back to product_unit_id, then unit, compared as text", () => {
    const a = line({ unitId: undefined, product_unit_id: "3", cartId: "a" });
    const b = line({ unitId: undefined, product_unit_id: 3, cartId: "b" });
    expect(mergeLine([a], b)).toHaveLength(1);
  });
});

describe("building a line from the lookup", () => {
  const row = { id: 5, name: "Kopi", unit: 2, unit_price: 111, product_unit_code: "pcs" };
  const units = [
    { unit_id: 1, unit_name: "Pcs", price: 3000, konversi: 1 },
    { unit_id: 2, unit_code: "box", price: 0, konversi: 12 },
  ];

  it("takes the row's unit, that unit's price even when 0, and the correction of that unit", () => {
    const built = buildLine(
      row,
      {
        detail: { id: 5, name: "Kopi Bubuk", available_units: units, fee: 50, avg_hpp: 1 },
        correction: {
          product_id: 5,
          found: true,
          quantity: 40,
          cost_price: 2,
          available_units: [{ unit_id: 2, cost: 30000, avg_cost: 29000 }],
        },
      },
      1700000000000,
    );
    expect(built).toMatchObject({
      cartId: "5-1700000000000",
      displayName: "Kopi Bubuk",
      qty: 1,
      unitId: 2,
      unit: "box",
      salePrice: 0,
      konversi: 12,
      fee: 50,
      admin: 0,
      available_stock: 40,
      cost_price: 30000,
      avg_hpp: 29000,
      correctionMissing: false,
      available_units: units,
    });
  });

  // The ids are tried in order until one names a unit; only then the first unit.
  it.each([
    ["the first id that names a unit", [9, 2, 1], 2],
    ["an absent or empty id is skipped", [undefined, "", null, "2"], 2],
    ["none names a unit: the first unit", [7, 8], 1],
    ["no ids at all: the first unit", [], 1],
  ])("unit choice: %s", (_name, wanted, unitId) => expect(chosenUnit(units, ...wanted)?.unit_id).toBe(unitId));

  it("a detail unit that is not among the units falls through to the row's", () => {
    const built = buildLine(row, { detail: { id: 5, unit: 99, available_units: units }, correction: null }, 1);
    expect(built).toMatchObject({ unitId: 2, konversi: 12 });
  });

  it("without units: the detail's price, 'pcs', konversi 1, fee = price", () => {
    const built = buildLine({ id: 9, price: 700 }, { detail: { id: 9, unit_price: 800 }, correction: null }, 1);
    expect(built).toMatchObject({ salePrice: 800, unit: "pcs", konversi: 1, fee: 800, displayName: "Produk 9" });
    expect(built).not.toHaveProperty("unitId");
  });
});

describe("correction", () => {
  it("found false on two lines marks both invalid and counts both missing; other lines stay", () => {
    const lines = [line({ cartId: "a" }), line({ cartId: "b", unitId: 2 }), line({ id: 8, cartId: "c", available_stock: 3 })];
    const { lines: out, missing } = applyCorrection(lines, [{ product_id: 7, found: false }]);
    expect(out.map((l) => l.correctionMissing)).toEqual([true, true, undefined]);
    expect(out[2]).toBe(lines[2]);
    expect(missing).toBe(2);
    expect(correctionNotice(out, missing)).toBe("Koreksi selesai: 2 bermasalah, 0 di bawah modal/HPP, 2 produk tidak ditemukan.");
  });

  it("refreshes stock, units and costs but never the price", () => {
    const units = [{ unit_id: 1, cost: 9500 }];
    const { lines: out } = applyCorrection(
      [line({ salePrice: 9000, available_stock: 1 })],
      [{ id: "7", found: true, available_stock: 20, available_units: units, avg_cost: 8000 }],
    );
    expect(out[0]).toMatchObject({
      salePrice: 9000,
      available_stock: 20,
      available_units: units,
      cost_price: 9500,
      avg_hpp: 8000,
    });
    expect(correctionNotice(out, 0)).toBe("Koreksi selesai: 0 bermasalah, 1 di bawah modal/HPP.");
    expect(correctionNotice([line()], 0)).toBe("Koreksi selesai. Stok dan HPP seluruh cart sudah terbaru.");
  });
});

describe("the line editor", () => {
  const pcs = { unit_id: 1, unit_name: "Pcs", price: 10000, konversi: 1 };
  const box = { unit_id: 2, unit_name: "Box", price: 0, konversi: 12 };
  const units = [pcs, box];
  it.each([
    [40000, "refused"],
    [39999, "saved"],
  ])("sale price %d at a unit price of 10,000 is %s", (price, outcome) => {
    const done = finishEditedLine(line({ salePrice: price, available_units: units }), null);
    expect("refused" in done ? "refused" : "saved").toBe(outcome);
    if ("refused" in done) expect(done.refused).toBe(overpricedText);
  });

  it.each([
    ["", 1],
    ["0", 1],
    ["5", 5],
    [null, 3],
  ])("typed quantity %j saves as %d", (typed, qty) => {
    const done = finishEditedLine(line({ qty: 3 }), typed);
    expect("line" in done && done.line.qty).toBe(qty);
  });

  it("a unit without a price keeps the sale price; steps stop at the ends", () => {
    const l = line({ available_units: units, salePrice: 9000 });
    expect(withUnit(l, box)).toMatchObject({ unitId: 2, unit: "Box", salePrice: 9000, konversi: 12 });
    expect(steppedUnit(l, -1)).toBe(units[0]);
    expect(steppedUnit(withUnit(l, box), 1)).toBe(units[1]);
    expect(steppedUnit(line({ unitId: 99, available_units: units }), 1)).toBe(units[1]);
  });
});

describe("SaleProduct", () => {
  it("goods, nominal and held lines in wire order", () => {
    const goods = line({
      code: "8991000000072",
      qty: 2,
      salePrice: 9000,
      discount: 500,
      cost_price: "7000",
      product_unit_code: "pcs",
      item_tax: 100,
    });
    const nominal = line({
      id: 301,
      txn_kind: "topup",
      product_type: "service",
      qty: 50000,
      fee: 1000,
      admin: 500,
      unitId: undefined,
      unit: "pcs",
    });
    const [g, n] = buildSaleProducts([goods, nominal], "sale");
    expect(JSON.stringify(g)).toBe(
      JSON.stringify({
        product_id: 7,
        product_code: "8991000000072",
        product_name: "Gula Pasir",
        product_type: "standard",
        txn_kind: "",
        option_id: null,
        quantity: 2,
        unit_quantity: 2,
        unit_price: 9000,
        net_unit_price: 9000,
        real_unit_price: 9000,
        fee: 0,
        admin: 0,
        cost_price: 7000,
        tax_rate_id: null,
        discount: 0,
        item_discount: 500,
        item_tax: 0,
        subtotal: 17100,
        serial_no: "",
        expired_product: "",
        konversi: 1,
        product_unit_id: 1,
        product_unit_code: "pcs",
        available_units: [],
      }),
    );
    expect(n).toMatchObject({
      product_type: "service",
      txn_kind: "topup",
      subtotal: 51500,
      product_unit_id: null,
      product_unit_code: "pcs",
    });
    expect(buildSaleProducts([goods], "hold")[0]).toMatchObject({ item_tax: 100, subtotal: 17100 });
  });
});

describe("phone numbers", () => {
  it.each([
    ["+62 812-3456-7890", "081234567890", true],
    ["62812345678", "0812345678", true],
    ["0812345", "0812345", false],
    ["0812 3456 78", "0812345678", true],
    ["0712345678", "0712345678", false],
  ])("%s → %s (valid: %s)", (typed, normal, valid) => {
    expect(normalizePhone(typed)).toBe(normal);
    expect(isValidPhone(typed)).toBe(valid);
  });
});

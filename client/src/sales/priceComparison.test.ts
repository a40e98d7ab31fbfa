import { describe, expect, it } from "vitest";
import { priceComparison } from "./priceComparison";
import { cartLine } from "./testing/cartLine";

const unit = (fields: Record<string, unknown>) => ({ unit_id: 1, unit_code: "pcs", konversi: 1, ...fields });

describe("the line editor's price comparison", () => {
  it.each([
    [
      "a promoted unit",
      { available_units: [unit({ price: 9500, regular_price: 10000, promo_active: true })] },
      { regular: 10000, promo: 9500 },
    ],
    [
      "a unit priced 0 shows no promotion",
      { salePrice: 9500, available_units: [unit({ price: 0, regular_price: 10000, promo_active: true })] },
      { regular: 10000, promo: null },
    ],
    [
      'a unit priced "0" likewise',
      { salePrice: 9500, available_units: [unit({ price: "0", regular_price: 10000, promo_active: 1 })] },
      { regular: 10000, promo: null },
    ],
    [
      "a unit without a price takes the line's",
      { salePrice: 9000, promotion: "1", available_units: [unit({ regular_price: 10000 })] },
      { regular: 10000, promo: 9000 },
    ],
    ["no promotion flag", { available_units: [unit({ price: 9500, regular_price: 10000 })] }, { regular: 10000, promo: null }],
    [
      "the promotion at the regular price",
      { available_units: [unit({ price: 10000, regular_price: 10000, promo_active: true })] },
      { regular: 10000, promo: null },
    ],
    [
      "the line's regular price when the unit has none",
      { salePrice: 8000, promotion: 1, regular_price: 9000 },
      { regular: 9000, promo: 8000 },
    ],
  ])("%s", (_name, fields, expected) => {
    expect(priceComparison(cartLine(fields))).toEqual(expected);
  });

  it("shows nothing without a regular price above 0", () => {
    expect(
      priceComparison(cartLine({ available_units: [unit({ price: 9500, regular_price: 0, promo_active: true })] })),
    ).toBeNull();
  });
});

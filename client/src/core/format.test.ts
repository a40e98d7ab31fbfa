import { describe, expect, it } from "vitest";
import { formatRupiah, isValidPhone, normalizePhone, productDisplayName } from "./format";

describe("shared helpers", () => {
  it.each([
    [0, "Rp0"],
    [15000, "Rp15.000"],
    [1234567.6, "Rp1.234.568"],
    [-2500, "Rp-2.500"],
  ])("formats %d as %s", (amount, shown) => expect(formatRupiah(amount)).toBe(shown));

  it.each([
    [{ name: "Beras", product_name: "x" }, "Beras"],
    [{ name: "", product_name: "Gula" }, "Gula"],
    [{ code: "899" }, "899"],
    [{ product_code: "P1" }, "P1"],
    [{ id: 7 }, "Produk 7"],
  ])("names %j as %s", (product, name) => expect(productDisplayName(product)).toBe(name));

  it.each([
    ["+62 812-3456-7890", "081234567890", true],
    ["0812 345", "0812345", false],
    ["0712345678901", "0712345678901", false],
    ["08123456", "08123456", false],
    ["081234567", "081234567", false],
    ["0812345678", "0812345678", true],
  ])("phone %s normalises to %s (valid %s)", (phone, normal, valid) => {
    expect(normalizePhone(phone)).toBe(normal);
    expect(isValidPhone(phone)).toBe(valid);
  });
});

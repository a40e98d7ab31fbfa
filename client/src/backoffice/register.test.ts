import { describe, expect, it } from "vitest";
import { cashMethodCode, counted, dateTimeText, keptMethods, kindLabel, quantityText, registerAmount } from "./register";

describe("register display rules", () => {
  it.each([
    ["stock", "Produk Stok"],
    ["tambah_stok_apk", "Top Up"],
    ["produk_digital", "Produk Digital"],
    ["semi_digital", "Semi Digital"],
    ["jasa_servis_hp", "jasa servis hp"],
    ["", "-"],
  ])("kind %j → %s", (kind, label) => expect(kindLabel(kind)).toBe(label));

  it("keeps methods with activity or a paid amount (negative included); finds the cash one by code or name", () => {
    const rows = [
      { code: "QRIS", paid: 0, activity_count: 0 },
      { code: "DEBIT", paid: -5000, activity_count: 0 },
      { code: "", name: "Tunai", paid: 10000 },
      { code: "tunai", paid: 0, activity_count: 2 },
    ];
    const kept = keptMethods(rows);
    expect(kept.map((r) => r.code)).toEqual(["DEBIT", "", "tunai"]);
    expect(cashMethodCode(kept)).toBe("");
    expect(cashMethodCode(kept.slice(2))).toBe("tunai");
    expect(registerAmount(-5000)).toBe("- Rp5.000");
    expect(registerAmount("12500")).toBe("Rp12.500");
    expect(registerAmount(-Math.abs(0))).toBe("Rp0");
  });

  it("date-times and quantities", () => {
    expect(dateTimeText("")).toBe("-");
    expect(dateTimeText("bukan tanggal")).toBe("bukan tanggal");
    expect(dateTimeText(0)).toBe("0");
    expect(dateTimeText("2026-12-15 07:30:00")).toBe(dateTimeText("2026-12-15T07:30:00"));
    expect(dateTimeText("2026-12-15 07:30:00")).toMatch(/2026/);
    expect(quantityText(1234.567)).toBe("1.234,57");
  });

  it.each([
    ["250000", 250000],
    ["-1500", -1500],
    ["", 0],
    ["-", 0],
    ["12-3", 0],
  ])("counted %j is %d", (typed, value) => expect(counted(typed)).toBe(value));
});

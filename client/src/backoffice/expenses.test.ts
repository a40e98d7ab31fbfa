import { describe, expect, it } from "vitest";
import { expenseDate } from "../core/api/register";
import { defaultRange, expenseDefaults, localDateTime } from "./expenses";

describe("expense form", () => {
  const now = new Date(2026, 11, 15, 9, 5, 42);
  it("defaults: first category, the form data's warehouse else the working one, the first method, now to the minute", () => {
    const categories = [{ id: 3, name: "Listrik" }];
    const warehouses = [{ id: 7, name: "Gudang" }];
    expect(expenseDefaults({ warehouse_id: 2 }, "1", [{ value: "QRIS" }], warehouses, categories, now)).toEqual({
      reference: "",
      date: "2026-12-15T09:05",
      categoryId: "3",
      warehouseId: "2",
      amount: "",
      paidBy: "QRIS",
      note: "",
    });
    expect(expenseDefaults({}, "", [], warehouses, [], now)).toMatchObject({ categoryId: "", warehouseId: "7", paidBy: "CASH" });
    expect(expenseDefaults({}, "1", [], warehouses, [], now).warehouseId).toBe("1");
  });

  it("dates: the last 30 days; the server gets a blank and seconds", () => {
    expect(defaultRange(now)).toEqual({ startDate: "2026-11-15", endDate: "2026-12-15" });
    expect(localDateTime(now)).toBe("2026-12-15T09:05");
    expect(expenseDate("2026-12-15T09:05")).toBe("2026-12-15 09:05:00");
  });
});

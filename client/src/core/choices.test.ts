import { describe, expect, it } from "vitest";
import type { PosConfig } from "./types";
import { applyDefaultCustomer, chooseWarehouseAndBiller } from "./choices";

const base: PosConfig = {
  warehouses: [{ id: 1 }, { id: "2" }],
  billers: [{ id: 5 }, { id: 6 }],
};

describe("working warehouse and biller", () => {
  it.each([
    [
      "the user's own when listed",
      { ...base, user: { warehouse_id: 2, biller: "6" } },
      { warehouseId: "1", billerId: "5" },
      { warehouseId: "2", billerId: "6" },
    ],
    [
      "the saved one when the user's is not listed",
      { ...base, user: { warehouse_id: 9 } },
      { warehouseId: "2", billerId: "6" },
      { warehouseId: "2", billerId: "6" },
    ],
    [
      "the defaults next",
      { ...base, default_warehouse: 2, default_biller_id: 6 },
      { warehouseId: "7", billerId: "" },
      { warehouseId: "2", billerId: "6" },
    ],
    ["the first ones last", base, { warehouseId: "", billerId: "" }, { warehouseId: "1", billerId: "5" }],
    ["nothing without lists", {}, { warehouseId: "", billerId: "" }, { warehouseId: "", billerId: "" }],
  ])("%s", (_name, config, saved, chosen) => expect(chooseWarehouseAndBiller(config, saved)).toEqual(chosen));
});

describe("default customer", () => {
  it.each([
    [{ default_customer: { id: 1, name: "Umum", company: "" } }, { id: 1, name: "Umum", company: "" }],
    [
      { default_customer: {}, settings: { default_customer: 3, default_customer_name: "" } },
      { id: 3, name: "Customer" },
    ],
    [{ settings: {} }, null],
  ])("%j gives %j", (config, customer) => expect(applyDefaultCustomer(config as PosConfig)).toEqual(customer));
});

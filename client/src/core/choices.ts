// Working warehouse, biller and default customer from the configuration.
import { text } from "./wire";
import type { Id, PosConfig, PosPreferences } from "./types";

function member(list: { id: Id }[] | undefined, id: unknown): boolean {
  const wanted = text(id);
  return wanted !== "" && (list ?? []).some((item) => text(item.id) === wanted);
}

function first(...values: unknown[]): string {
  for (const v of values) {
    if (text(v) !== "") return text(v);
  }
  return "";
}

/** The working warehouse and biller: the user's own, else the saved one, else the defaults, else the first. */
export function chooseWarehouseAndBiller(config: PosConfig, saved: PosPreferences): PosPreferences {
  const user = config.user ?? {};
  const ownWarehouse = first(user.warehouse_id, user.warehouse);
  const ownBiller = first(user.biller_id, user.biller);
  const warehouseId = member(config.warehouses, ownWarehouse)
    ? ownWarehouse
    : member(config.warehouses, saved.warehouseId)
      ? saved.warehouseId
      : first(config.default_warehouse, config.warehouses?.[0]?.id);
  const billerId = member(config.billers, ownBiller)
    ? ownBiller
    : member(config.billers, saved.billerId)
      ? saved.billerId
      : first(config.default_biller, config.default_biller_id, config.billers?.[0]?.id);
  return { warehouseId, billerId };
}

export interface Customer {
  id: Id;
  name?: string;
  company?: string;
  [k: string]: unknown;
}

/** The configuration's default customer, or null when it names none. */
export function applyDefaultCustomer(config: PosConfig): Customer | null {
  const chosen = config.default_customer;
  if (chosen && text(chosen.id) !== "") {
    return { id: chosen.id as Id, name: text(chosen.name), company: text(chosen.company) };
  }
  const id = config.settings?.default_customer;
  if (id !== undefined && text(id) !== "") {
    return { id, name: text(config.settings?.default_customer_name) || "Customer" };
  }
  return null;
}

/** The name shown for a customer: company, else name, else text. */
export function customerDisplayName(customer: Record<string, unknown> | null): string {
  if (!customer) return "";
  return first(customer.company, customer.name, customer.text);
}

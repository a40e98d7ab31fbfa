// The cart's lines: kinds, subtotals, checks, merging, correction and the
// products list a sale or a held order sends. Pure functions over plain
// records; the counter (counter.ts) holds the state.
import { productDisplayName } from "../core/format";
import type { CartLine, Id, SaleProduct, UnitEntry } from "../core/types";
import { isRecord, num, text } from "../core/wire";

export type { CartLine, UnitEntry };

const nominalKinds = new Set(["tarik_tunai", "transfer_tunai", "topup", "digital"]);

/** A member that is there: not absent, null or empty text. */
export function present(value: unknown): boolean {
  return value !== undefined && value !== null && value !== "";
}

/** The first present value, else the fallback. */
export function firstPresent<T>(fallback: T, ...values: unknown[]): unknown {
  for (const v of values) if (present(v)) return v;
  return fallback;
}

export function lineKind(line: Record<string, unknown>): string {
  const kind = text(line.txn_kind).trim();
  return kind.startsWith("txn:") ? kind.slice(4) : kind;
}

export function isNominal(line: Record<string, unknown>): boolean {
  return nominalKinds.has(lineKind(line));
}

export function isStockFree(line: Record<string, unknown>): boolean {
  const kind = lineKind(line);
  return kind !== "" && kind !== "stock";
}

function conversionOf(value: unknown): number {
  const k = num(value);
  return k === 0 ? 1 : k;
}

export function lineSubtotal(line: CartLine): number {
  const tax = num(line.item_tax);
  if (isNominal(line)) return line.qty * conversionOf(line.konversi) + num(line.fee) + num(line.admin) + tax;
  return line.salePrice * line.qty - line.discount * line.qty + tax;
}

export interface LineChecks {
  invalid: boolean;
  exceed: boolean;
  belowCost: boolean;
  danger: boolean;
  warning: boolean;
}

export function lineChecks(line: CartLine): LineChecks {
  const invalid = !(line.qty > 0) || line.correctionMissing === true;
  const exceed = !isStockFree(line) && present(line.available_stock) && line.qty * line.konversi > num(line.available_stock);
  const net = line.salePrice - line.discount;
  const cost = num(line.cost_price);
  const hpp = num(line.avg_hpp);
  const belowCost = !isNominal(line) && ((cost > 0 && net < cost) || (hpp > 0 && net < hpp));
  return { invalid, exceed, belowCost, danger: invalid || exceed, warning: belowCost && !invalid && !exceed };
}

/** The labels of a line: below cost is named on every such line, also on one drawn red. */
export function lineLabels(checks: LineChecks): string[] {
  const labels: string[] = [];
  if (checks.exceed) labels.push("Stok tidak cukup");
  if (checks.invalid) labels.push("Produk/qty tidak valid");
  if (checks.belowCost) labels.push("Harga di bawah modal/HPP");
  return labels;
}

export function cartTotals(lines: CartLine[]): { lines: number; quantity: number; total: number } {
  let quantity = 0;
  let total = 0;
  for (const line of lines) {
    quantity += line.qty;
    total += lineSubtotal(line);
  }
  return { lines: lines.length, quantity, total };
}

export function unitIdentity(line: Record<string, unknown>): string {
  return text(firstPresent("", line.unitId, line.product_unit_id, line.unit));
}

/** The cart with the new line merged in front: an equal line adds up and keeps its price, discount and key. */
export function mergeLine(cart: CartLine[], line: CartLine): CartLine[] {
  const at = cart.findIndex((l) => text(l.id) === text(line.id) && unitIdentity(l) === unitIdentity(line));
  const old = cart[at];
  if (at < 0 || old === undefined) return [line, ...cart];
  const merged: CartLine = { ...old, qty: old.qty + line.qty };
  for (const key of ["available_stock", "cost_price", "avg_hpp", "available_units"] as const) {
    if (line[key] !== undefined) (merged as Record<string, unknown>)[key] = line[key];
  }
  if (line.correctionMissing === undefined) delete merged.correctionMissing;
  else merged.correctionMissing = line.correctionMissing;
  return [merged, ...cart.slice(0, at), ...cart.slice(at + 1)];
}

/** What the product lookup brings for one product. */
export interface LookupResult {
  detail: Record<string, unknown>;
  correction: Record<string, unknown> | null;
}

function unitsOf(value: unknown): UnitEntry[] {
  return Array.isArray(value) ? (value.filter(isRecord) as UnitEntry[]) : [];
}

/** The unit of the first wanted id that names one, else the first unit. */
export function chosenUnit(units: UnitEntry[], ...wanted: unknown[]): UnitEntry | undefined {
  for (const id of wanted) {
    if (!present(id)) continue;
    const unit = units.find((u) => text(u.unit_id) === text(id));
    if (unit) return unit;
  }
  return units[0];
}

/** Stock, cost and HPP of a correction entry for a line with the given unit. */
function corrected(line: CartLine, entry: Record<string, unknown>, units: UnitEntry[]): Partial<CartLine> {
  const unit = units.find((u) => present(line.unitId) && text(u.unit_id) === text(line.unitId));
  return {
    correctionMissing: entry.found === false,
    available_stock: firstPresent(line.available_stock, entry.quantity, entry.available_stock) as CartLine["available_stock"],
    cost_price: num(firstPresent(0, unit?.cost, entry.cost_price, entry.cost, line.cost_price)),
  };
}

/** A new line built from the chosen row and the lookup (one of quantity 1 at the unit's price). */
export function buildLine(row: Record<string, unknown>, lookup: LookupResult, now: number): CartLine {
  const { detail } = lookup;
  const units = unitsOf(detail.available_units);
  const unit = chosenUnit(units, detail.unit, detail.product_unit_id, row.unit, row.product_unit_id);
  const base: Record<string, unknown> = { ...row, ...detail };
  const salePrice = num(firstPresent(0, unit?.price, detail.unit_price, detail.price, row.unit_price, row.price));
  let line: CartLine = {
    ...base,
    id: base.id as Id,
    available_units: units,
    cartId: `${text(base.id)}-${now}`,
    displayName: productDisplayName(base),
    qty: 1,
    salePrice,
    unit: text(firstPresent("pcs", unit?.unit_name, unit?.unit_code, detail.product_unit_code, detail.unit_code)),
    unitId: unit?.unit_id,
    konversi: conversionOf(firstPresent(1, unit?.konversi, detail.konversi)),
    discount: 0,
    fee: num(firstPresent(salePrice, detail.fee)),
    admin: num(firstPresent(0, detail.admin)),
    serialNo: "",
    expiredProduct: "",
  };
  if (unit === undefined) delete line.unitId;
  const entry = lookup.correction;
  if (entry) {
    // Cost and HPP come from the entry's own units; the line keeps the detail's.
    const entryUnits = unitsOf(entry.available_units);
    const unitOfLine = entryUnits.find((u) => present(line.unitId) && text(u.unit_id) === text(line.unitId));
    line = {
      ...line,
      ...corrected(line, entry, entryUnits),
      avg_hpp: num(firstPresent(0, unitOfLine?.avg_hpp, unitOfLine?.avg_cost, entry.avg_hpp, entry.avg_cost, line.avg_hpp)),
    };
  }
  return line;
}

/** The correction entry of a product: the first whose `product_id` (else `id`) is the product's. */
export function entryFor(entries: unknown[], productId: Id): Record<string, unknown> | null {
  const wanted = text(productId);
  for (const entry of entries) {
    if (isRecord(entry) && text(firstPresent("", entry.product_id, entry.id)) === wanted) return entry;
  }
  return null;
}

/** The lines refreshed from a correction answer; lines without an entry stay as they are. */
export function applyCorrection(lines: CartLine[], entries: unknown[]): { lines: CartLine[]; missing: number } {
  let missing = 0;
  const out = lines.map((line) => {
    const entry = entryFor(entries, line.id);
    if (!entry) return line;
    if (entry.found === false) missing += 1;
    const units = Array.isArray(entry.available_units) ? unitsOf(entry.available_units) : line.available_units;
    return {
      ...line,
      ...corrected(line, entry, units),
      available_units: units,
      avg_hpp: num(firstPresent(0, entry.avg_hpp, entry.avg_cost, line.avg_hpp)),
    };
  });
  return { lines: out, missing };
}

export function correctionNotice(lines: CartLine[], missing: number): string {
  let danger = 0;
  let warning = 0;
  for (const line of lines) {
    const checks = lineChecks(line);
    if (checks.danger) danger += 1;
    else if (checks.warning) warning += 1;
  }
  if (danger === 0 && warning === 0 && missing === 0) return "Koreksi selesai. Stok dan HPP seluruh cart sudah terbaru.";
  const lost = missing > 0 ? `, ${missing} produk tidak ditemukan` : "";
  return `Koreksi selesai: ${danger} bermasalah, ${warning} di bawah modal/HPP${lost}.`;
}

/** The products list of a sale or a held order, one record per line in cart order. */
export function buildSaleProducts(lines: CartLine[], purpose: "sale" | "hold"): SaleProduct[] {
  return lines.map((line) => ({
    product_id: line.id,
    product_code: text(firstPresent("", line.product_code, line.code)),
    product_name: line.displayName,
    product_type: firstPresent("standard", line.product_type),
    txn_kind: firstPresent("", line.txn_kind),
    option_id: firstPresent(null, line.option_id),
    quantity: line.qty,
    unit_quantity: line.qty,
    unit_price: line.salePrice,
    net_unit_price: line.salePrice,
    real_unit_price: line.salePrice,
    fee: line.fee,
    admin: line.admin,
    cost_price: num(line.cost_price),
    tax_rate_id: firstPresent(null, line.tax_rate_id),
    discount: 0,
    item_discount: line.discount,
    item_tax: purpose === "sale" ? 0 : num(line.item_tax),
    subtotal: lineSubtotal(line),
    serial_no: line.serialNo,
    expired_product: line.expiredProduct,
    konversi: line.konversi,
    product_unit_id: firstPresent(null, line.unitId, line.product_unit_id),
    product_unit_code: firstPresent(line.unit, line.product_unit_code, line.unit_code),
    available_units: Array.isArray(line.available_units) ? line.available_units : [],
  }));
}

/** The notice after a direct add: the line, its quantity, and its first problem. */
export function addedNotice(line: CartLine): string {
  const checks = lineChecks(line);
  const problem = checks.exceed ? " · stok tidak mencukupi." : checks.belowCost ? " · harga di bawah modal/HPP." : "";
  return `${line.displayName} · Jumlah ${line.qty}${problem}`;
}

// ---- the line editor ----

export function unitLabel(unit: UnitEntry): string {
  return text(firstPresent("pcs", unit.unit_name, unit.unit_code));
}

/** The line with another unit chosen: its id, label, price (when it has one) and conversion. */
export function withUnit(line: CartLine, unit: UnitEntry): CartLine {
  const price = num(unit.price);
  return {
    ...line,
    unitId: unit.unit_id,
    unit: unitLabel(unit),
    salePrice: price > 0 ? price : line.salePrice,
    konversi: conversionOf(firstPresent(1, unit.konversi)),
  };
}

/** The unit before or after the line's own (the first when it is not found), never past either end. */
export function steppedUnit(line: CartLine, step: number): UnitEntry | undefined {
  const units = line.available_units ?? [];
  if (units.length === 0) return undefined;
  const at = units.findIndex((u) => text(u.unit_id) === text(line.unitId));
  const from = at < 0 ? 0 : at;
  return units[Math.min(units.length - 1, Math.max(0, from + step))];
}

export function currentUnit(line: CartLine): UnitEntry | undefined {
  return (line.available_units ?? []).find((u) => text(u.unit_id) === text(line.unitId));
}

export const overpricedText = "Harga jual terlihat kelebihan digit. Periksa kembali sebelum masuk cart.";

/** The editor's copy made ready for the cart, or the reason it is refused. */
export function finishEditedLine(copy: CartLine, typedQty: string | null): { line: CartLine } | { refused: string } {
  const typed = typedQty !== null ? Number(typedQty || "0") : copy.qty;
  const qty = Math.max(1, Number.isFinite(typed) ? typed : 1);
  const unitPrice = num(currentUnit(copy)?.price);
  if (!isNominal(copy) && unitPrice > 0 && copy.salePrice >= unitPrice * 4) return { refused: overpricedText };
  return { line: { ...copy, qty } };
}

/** Digits of typed text; used by every digits-only box of the cart. */
export function digitsOf(typed: string): string {
  return typed.replace(/\D/g, "");
}

/** A line's stock in its own unit, rounded down. */
export function stockInUnit(line: CartLine): number {
  return Math.floor(num(firstPresent(0, line.available_stock, line.quantity)) / (line.konversi || 1));
}

export function lowStockLevel(line: CartLine): number {
  return num(firstPresent(0, line.alert_quantity, line.alert_qty));
}

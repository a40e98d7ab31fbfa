// Checkout's rules: payment rows, quick cash, balance and change, the bank
// check, the enable rule of "Proses Pembayaran", the sale record and its
// fingerprint, and the lines of a resumed open order. Pure functions; the
// payment runtime (payment.ts) holds the state.
import type { SaleRecord } from "../core/api/sales";
import { isValidPhone, localDate, normalizePhone } from "../core/format";
import { bankNeedsMutationCheck, needsProofFor } from "../core/paymentChecks";
import type { BankMutationSettings, Id, PaymentAttachment, PaymentMethodOption, PosConfig, SalePayment } from "../core/types";
import { num, text } from "../core/wire";
import { buildSaleProducts, firstPresent, lineChecks, type CartLine } from "./cart";

export interface PaymentLine {
  method: string;
  amount: number;
  note: string;
  attachment: PaymentAttachment | null;
  mutationSender: string;
  mutationDate: string;
  mutationToken: string;
  mutationBypass: boolean;
  mutationBypassReason: string;
  mutationChecking: boolean;
  /** Presses per quick-cash value. */
  quickCounts: Readonly<Record<number, number>>;
}

export const quickCashValues = [500, 1000, 2000, 5000, 10000, 20000, 50000, 75000, 100000] as const;

export function quickCashLabel(value: number): string {
  return value >= 1000 ? `${value / 1000}K` : String(value / 1000);
}

export function paymentLine(method: string, amount = 0): PaymentLine {
  return {
    method,
    amount,
    note: "",
    attachment: null,
    mutationSender: "",
    mutationDate: "",
    mutationToken: "",
    mutationBypass: false,
    mutationBypassReason: "",
    mutationChecking: false,
    quickCounts: {},
  };
}

/** Whether a payment row still is what its bank-mutation check was asked about. */
export function checkedRowUnchanged(
  row: PaymentLine,
  check: { bank: string; amount: number; senderName: string; date: string },
): boolean {
  return (
    row.method === check.bank &&
    row.amount === check.amount &&
    row.mutationSender.trim() === check.senderName &&
    (row.mutationDate || check.date) === check.date
  );
}

export const isCashRow = (row: Pick<PaymentLine, "method">) => row.method.toLowerCase() === "cash";

/** The method a new row starts with: the first that is not cash, else the first, else "CASH". */
export function addedRowMethod(methods: readonly PaymentMethodOption[]): string {
  return methods.find((m) => m.value.toLowerCase() !== "cash")?.value ?? methods[0]?.value ?? "CASH";
}

/** A quick-cash press: the first press on an untouched, prefilled row replaces the amount; others add. */
export function pressQuickCash(row: PaymentLine, value: number, cartTotal: number): PaymentLine {
  const pressed = Object.values(row.quickCounts).some((n) => n > 0);
  const amount = !pressed && row.amount === cartTotal ? value : row.amount + value;
  return {
    ...row,
    amount,
    mutationToken: "",
    quickCounts: { ...row.quickCounts, [value]: (row.quickCounts[value] ?? 0) + 1 },
  };
}

export function resetQuickCash(row: PaymentLine): PaymentLine {
  return { ...row, amount: 0, mutationToken: "", quickCounts: {} };
}

export function needsMutationCheck(row: PaymentLine, settings: BankMutationSettings | undefined): boolean {
  return row.amount > 0 && bankNeedsMutationCheck(settings, row.method);
}

export function mutationSettled(row: PaymentLine): boolean {
  return row.mutationToken !== "" || (row.mutationBypass && row.mutationBypassReason.trim() !== "");
}

export const needsProof = (row: PaymentLine) => needsProofFor(row.method) && row.amount > 0 && row.attachment === null;

export function paidTotal(rows: readonly PaymentLine[]): number {
  return rows.reduce((sum, r) => sum + r.amount, 0);
}

/** The sale's payments: one per row with a method and an amount, each with the change it carries. */
export function salePayments(rows: readonly PaymentLine[], cartTotal: number): SalePayment[] {
  let due = cartTotal;
  const out: SalePayment[] = [];
  for (const row of rows) {
    if (row.method === "" || !(row.amount > 0)) continue;
    const change = Math.max(0, row.amount - due);
    due = Math.max(0, due - (row.amount - change));
    out.push({
      paid_by: row.method,
      amount: row.amount,
      payment_note: row.note,
      balance_amount: change,
      attachment: row.attachment,
      bank_mutation_token: row.mutationToken,
      bank_mutation_bypass: row.mutationBypass ? "1" : "0",
      bank_mutation_bypass_reason: row.mutationBypass ? row.mutationBypassReason : "",
    });
  }
  if (out.length > 0) return out;
  return [
    {
      paid_by: "CASH",
      amount: 0,
      payment_note: "",
      balance_amount: 0,
      bank_mutation_token: "",
      bank_mutation_bypass: "0",
      bank_mutation_bypass_reason: "",
    },
  ];
}

/** A local calendar date as year-month-day. */
/** Today plus the customer's payment term in days when positive, else plus 7. */
export function defaultDueDate(paymentTerm: unknown, today: Date): string {
  const term = num(paymentTerm);
  const due = new Date(today.getFullYear(), today.getMonth(), today.getDate() + (term > 0 ? Math.floor(term) : 7));
  return localDate(due);
}

/** The biller of a sale: the working one, else the configuration's fallbacks in order. */
export function saleBiller(billerId: string, config: PosConfig): string {
  return text(
    firstPresent(
      "",
      billerId,
      config.user?.biller_id,
      config.user?.biller,
      config.default_biller,
      config.default_biller_id,
      config.biller_id,
      config.billers?.[0]?.id,
    ),
  );
}

export interface SubmitState {
  saving: boolean;
  phoneChecking: boolean;
  phoneError: string;
  /** The phone that will be used: the box's number, else the customer's. */
  phone: string;
  customerSelected: boolean;
  warehouseId: string;
  rows: readonly PaymentLine[];
  mutation: BankMutationSettings | undefined;
  lines: readonly CartLine[];
  cartTotal: number;
  dueDate: string;
}

/** Whether "Proses Pembayaran" is enabled. */
export function canSubmit(s: SubmitState): boolean {
  const balance = s.cartTotal - paidTotal(s.rows);
  return (
    !s.saving &&
    !s.phoneChecking &&
    s.phoneError === "" &&
    (balance <= 0 || isValidPhone(s.phone)) &&
    s.customerSelected &&
    s.warehouseId !== "" &&
    !s.rows.some(needsProof) &&
    s.rows.every((r) => !needsMutationCheck(r, s.mutation) || mutationSettled(r)) &&
    !s.lines.some((l) => {
      const c = lineChecks(l);
      return c.danger || c.warning;
    }) &&
    (balance <= 0 || s.dueDate !== "")
  );
}

/** The phone a sale on credit uses: the box's number, else the customer's, normalised. */
export function creditPhone(box: string, customerPhone: unknown): string {
  return normalizePhone(box !== "" ? box : text(customerPhone));
}

export interface SaleInput {
  customerId: Id;
  warehouseId: string;
  billerId: string;
  lines: readonly CartLine[];
  rows: readonly PaymentLine[];
  cartTotal: number;
  note: string;
  staffNote: string;
  dueDate: string;
  heldOrderId: string | null;
}

/** The sale record without its key; the due date only on credit, the held order only when resumed. */
export function saleRecord(input: SaleInput): Omit<SaleRecord, "idempotencyKey"> {
  const balance = input.cartTotal - paidTotal(input.rows);
  return {
    customerId: input.customerId,
    warehouseId: input.warehouseId,
    billerId: input.billerId,
    products: buildSaleProducts([...input.lines], "sale"),
    payments: salePayments(input.rows, input.cartTotal),
    note: input.note,
    staffNote: input.staffNote,
    ...(balance > 0 ? { dueDate: input.dueDate } : {}),
    ...(input.heldOrderId !== null ? { deleteId: input.heldOrderId } : {}),
  };
}

/** A positive whole number, else the fallback. */
function count(value: unknown, fallback: number): number {
  const n = Number(value);
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

/** The cart lines of an open order, the last stored item first. */
export function resumedLines(orderId: string, items: readonly Record<string, unknown>[]): CartLine[] {
  return items
    .map((item): CartLine => {
      const unitId = item.product_unit_id;
      const hasUnit = unitId !== undefined && unitId !== null && text(unitId) !== "";
      return {
        ...item,
        id: item.product_id as Id,
        cartId: `open-${orderId}-${text(item.product_id)}-${hasUnit ? text(unitId) : "unit"}`,
        displayName: text(item.product_name) || "Produk",
        qty: count(item.quantity, 1),
        salePrice: Number.isFinite(Number(firstPresent(0, item.real_unit_price, item.unit_price)))
          ? Number(firstPresent(0, item.real_unit_price, item.unit_price))
          : 0,
        unit: text(firstPresent("pcs", item.product_unit_name, item.product_unit_code)),
        ...(hasUnit ? { unitId: unitId as Id } : {}),
        konversi: count(item.konversi, 1),
        discount: num(firstPresent(0, item.item_discount, item.discount)),
        fee: num(firstPresent(0, item.fee, item.unit_price)),
        admin: num(item.admin),
        serialNo: text(item.serial_no),
        expiredProduct: text(item.expired_product),
        available_units: Array.isArray(item.available_units) ? (item.available_units as CartLine["available_units"]) : [],
      };
    })
    .reverse();
}

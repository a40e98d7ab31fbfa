// The rules of collecting what a sale owes: its balance, when it counts as
// settled, the method labels and the list search, an over-payment spread over
// the customer's open sales, and the checks before a payment is saved.
import { bankNeedsMutationCheck, needsProofFor } from "../core/paymentChecks";
import { num, text } from "../core/wire";
import type { Id, PaymentAttachment, PaymentForm, PaymentMethodOption, SaleListRow } from "../core/types";

export function saleBalance(row: Record<string, unknown>): number {
  return text(row.balance) !== "" ? num(row.balance) : num(row.grand_total) - num(row.paid);
}

export function isSettled(row: Record<string, unknown>): boolean {
  return saleBalance(row) <= 0 || text(row.payment_status).toLowerCase() === "paid";
}

/** Method codes replaced by their labels (case ignored), empty ones dropped, joined by ", ". */
export function methodLabels(codes: unknown, options: readonly PaymentMethodOption[]): string {
  return text(codes)
    .split(",")
    .map((c) => c.trim())
    .filter((c) => c !== "")
    .map((c) => options.find((o) => o.value.toLowerCase() === c.toLowerCase())?.label ?? c)
    .join(", ");
}

/** The row shows under the local search: reference, customer or cashier holds the text. */
export function matchesSearch(row: SaleListRow, search: string): boolean {
  const wanted = search.trim().toLowerCase();
  if (wanted === "") return true;
  return [row.reference_no, row.customer, row.customer_name, row.created_by].some((v) => text(v).toLowerCase().includes(wanted));
}

export interface Allocation {
  sale_id: Id;
  reference_no: string;
  balance: number;
  amount: number;
  selected: boolean;
}

/** The payment spread over the customer's open sales in the server's order. */
export function recomputeAllocations(openSales: readonly Record<string, unknown>[], amount: number): Allocation[] {
  let remaining = amount;
  return openSales.map((sale) => {
    const balance = Math.max(0, num(sale.balance));
    const share = Math.max(0, Math.min(balance, remaining));
    remaining -= share;
    return {
      sale_id: sale.id as Id,
      reference_no: text(sale.reference_no) || `#${text(sale.id)}`,
      balance,
      amount: share,
      selected: share > 0,
    };
  });
}

export interface MutationCheckState {
  senderName: string;
  date: string;
  token: string;
  bypass: boolean;
  bypassReason: string;
  checking: boolean;
  message: string;
}

export interface PaymentEntry {
  amount: string;
  method: string;
  reference: string;
  note: string;
  attachment: PaymentAttachment | null;
  allocations: Allocation[];
  mutation: MutationCheckState;
}

export function needsSaleMutation(form: PaymentForm | null, method: string): boolean {
  return bankNeedsMutationCheck(form?.bank_mutation, method);
}

/** Why the payment cannot be saved yet (the first reason, in order), or the allocations to send. */
export function paymentProblem(
  saleId: string,
  balance: number,
  entry: PaymentEntry,
  form: PaymentForm | null,
): { problem: string } | { allocations: { sale_id: Id; amount: number }[] | null } {
  const amount = Number(entry.amount || "0");
  if (saleId === "" || !(amount > 0)) return { problem: "Nominal pembayaran harus lebih dari nol." };
  const needs = needsSaleMutation(form, entry.method);
  if (needs && !entry.mutation.bypass && entry.mutation.token === "") return { problem: "Mutasi bank wajib diverifikasi." };
  if (needs && entry.mutation.bypass && entry.mutation.bypassReason.trim() === "") {
    return { problem: "Alasan melewati cek mutasi wajib diisi." };
  }
  if (needsProofFor(entry.method) && !entry.attachment) return { problem: "Bukti pembayaran wajib dilampirkan." };
  if (amount <= balance) return { allocations: null };
  const chosen = entry.allocations
    .filter((a) => a.selected && a.amount > 0)
    .map((a) => ({ sale_id: a.sale_id, amount: a.amount }));
  if (chosen.length < 2) return { problem: "Pilih minimal dua nota untuk membagi kelebihan pembayaran." };
  if (chosen.reduce((sum, a) => sum + a.amount, 0) !== amount) {
    return { problem: "Total alokasi nota harus sama dengan jumlah pembayaran." };
  }
  return { allocations: chosen };
}

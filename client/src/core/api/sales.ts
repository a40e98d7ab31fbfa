// Sales, held orders, sales history and payments.
import { errorFirst, readAnswer, unreadable, type Reading } from "../envelope";
import { StoreFailure } from "../failure";
import type { MultipartFile } from "../host";
import { platform } from "../platform";
import { exchange } from "../http";
import { getAccessToken, type Session } from "../session";
import { isRecord, num, text } from "../wire";
import { callApi, canSendFiles, encodeForm, idempotencyKey, sendForm, sendMultipartApi, type Field } from "../transport";
import type { Id, OpenOrder, PaymentAttachment, PaymentForm, SaleDetail, SaleListRow, SalePayment, SaleProduct } from "../types";

export interface SaleRecord {
  idempotencyKey?: string;
  customerId: Id;
  warehouseId: Id;
  billerId: Id;
  products: SaleProduct[];
  payments: SalePayment[];
  note?: string;
  staffNote?: string;
  dueDate?: string;
  deleteId?: Id;
}

export interface HoldRecord {
  customerId: Id;
  customerName: string;
  warehouseId: Id;
  warehouseName?: string;
  billerId: Id;
  billerName?: string;
  products: SaleProduct[];
  note: string;
  staffNote?: string;
}

export interface LaterPayment {
  saleId: Id;
  amount: number;
  paidBy: string;
  referenceNo?: string;
  note?: string;
  attachment?: PaymentAttachment | null;
  bankMutationToken?: string;
  bankMutationBypass?: boolean;
  bankMutationBypassReason?: string;
  allocations?: { sale_id: Id; amount: number }[] | null;
}

/** A bank-mutation check: a later payment's names its sale, the counter's does not. */
export interface MutationCheck {
  saleId?: Id;
  bank: string;
  amount: number;
  senderName: string;
  date: string;
}

export interface SaleListOptions {
  page?: number;
  perPage?: number;
  warehouse?: Id;
  search?: string;
  startDate?: string;
  endDate?: string;
  paymentStatus?: string;
  saleStatus?: string;
}

function sendFields(
  session: Session,
  path: string,
  fields: Field[],
  files: MultipartFile[],
  key: string,
  contentType?: string,
): Promise<unknown> {
  if (files.length > 0 && canSendFiles()) {
    return sendMultipartApi(session, path, Object.fromEntries(fields), files, key);
  }
  return sendForm(session, path, fields, contentType ? { key, contentType } : { key });
}

// Only the counter sale's form names its charset.
const saleFormType = "application/x-www-form-urlencoded; charset=UTF-8";

/** The fields every counter sale and held order begins with. */
function counterFields(record: { customerId: Id; warehouseId: Id; billerId: Id }): Field[] {
  return [
    ["customer", text(record.customerId)],
    ["customer_id", text(record.customerId)],
    ["warehouse", text(record.warehouseId)],
    ["warehouse_id", text(record.warehouseId)],
    ["biller", text(record.billerId)],
    ["biller_id", text(record.billerId)],
    ["pegawai", ""],
    ["pos", "1"],
  ];
}

export function saleTotals(products: SaleProduct[], payments: SalePayment[]) {
  const total = products.reduce((sum, p) => sum + num(p.subtotal), 0);
  const paid = payments.reduce((sum, p) => sum + num(p.amount), 0);
  const quantity = products.reduce((sum, p) => sum + (num(p.unit_quantity) !== 0 ? num(p.unit_quantity) : num(p.quantity)), 0);
  const paymentStatus = paid >= total ? "paid" : paid > 0 ? "partial" : "due";
  return { total, paid, quantity, paymentStatus };
}

/** What the store gave a stored sale: its reference and sale id ("" when it gave none). */
export interface StoredSale {
  reference: string;
  saleId: string;
}

// The counter's sale and hold must say `success: true`; their refusals name
// their text in `error` first.
const counterReading: Reading = { textFrom: errorFirst };

/** A sale answer read: the stored sale, or a StoreFailure. */
export function readSaleAnswer(answer: unknown): StoredSale {
  const record = readAnswer(answer, counterReading);
  const data = isRecord(record.data) ? record.data : {};
  const first = (...values: unknown[]) => values.map((v) => text(v)).find((v) => v !== "") ?? "";
  return {
    reference: first(record.reference_no, data.reference_no),
    saleId: first(record.sale_id, data.sale_id, record.id, data.id),
  };
}

export async function apiSubmitSale(session: Session, sale: SaleRecord): Promise<StoredSale> {
  const key = sale.idempotencyKey ?? idempotencyKey("desktop-sale-");
  const { total, paid, quantity, paymentStatus } = saleTotals(sale.products, sale.payments);
  const payments = sale.payments.map((p) => {
    const copy: Record<string, unknown> = { ...p };
    delete copy.attachment;
    return copy;
  });
  const fields: Field[] = [
    ...counterFields(sale),
    ["pos_note", sale.note ?? ""],
    ["staff_note", sale.staffNote ?? ""],
    ["order_discount_id", ""],
    ["sale_status", "completed"],
    ["order_discount", "0"],
    ["order_tax", "0"],
    ["shipping", "0"],
    ["products", JSON.stringify(sale.products)],
    ["payments", JSON.stringify(payments)],
    ["total_items", String(sale.products.length)],
    ["total_quantity", String(quantity)],
    ["total", String(total)],
    ["grand_total", String(total)],
    ["total_discount", "0"],
    ["total_tax", "0"],
    ["payment_status", paymentStatus],
    ["paid", String(paid)],
  ];
  if (sale.dueDate) fields.push(["due_date", sale.dueDate]);
  if (sale.deleteId !== undefined && text(sale.deleteId) !== "") fields.push(["delete_id", text(sale.deleteId)]);
  const files: MultipartFile[] = [];
  sale.payments.forEach((p, i) => {
    if (p.attachment) files.push({ field: `payment_attachment_${i}`, ...p.attachment });
  });
  return readSaleAnswer(await sendFields(session, "/go-api/pos/sales", fields, files, key, saleFormType));
}

export async function apiHoldSale(
  session: Session,
  hold: HoldRecord,
  key: string = idempotencyKey("desktop-hold-"),
): Promise<void> {
  const fields: Field[] = [
    ...counterFields(hold),
    ["customer_name", hold.customerName],
    ["warehouse_name", hold.warehouseName ?? ""],
    ["biller_name", hold.billerName ?? ""],
    ["pos_note", hold.note],
    ["staff_note", hold.staffNote ?? ""],
    ["shipping", "0"],
    ["order_discount_id", ""],
    ["order_discount", "0"],
    ["order_tax", "0"],
    ["total_items", String(hold.products.length)],
    ["sale_status", "completed"],
    ["suspend", "1"],
    ["suspend_note", hold.note],
    ["products", JSON.stringify(hold.products)],
  ];
  readAnswer(await sendForm(session, "/go-api/pos/sales", fields, { key }), counterReading);
}

/** A page of open orders (its `bills`; none when the answer has none). */
export async function apiListOpenOrders(session: Session, page = 1): Promise<Record<string, unknown>[]> {
  const answer = await callApi(session, `/go-api/pos/open-orders?page=${page}&per_page=10`);
  return isRecord(answer) && Array.isArray(answer.bills) ? (answer.bills as Record<string, unknown>[]) : [];
}

/** An open order's `sale` and `items`. */
export async function apiGetOpenOrder(session: Session, id: Id): Promise<OpenOrder> {
  const reading = { textFrom: ["message"], fallback: "Open Order tidak ditemukan." };
  const answer = readAnswer(await callApi(session, `/go-api/pos/open-orders/${text(id)}`), reading);
  if (!isRecord(answer.sale)) throw unreadable(answer, reading);
  return { ...answer, sale: answer.sale, items: Array.isArray(answer.items) ? (answer.items as Record<string, unknown>[]) : [] };
}

export async function apiDeleteOpenOrder(session: Session, id: Id): Promise<void> {
  const answer = await callApi(session, `/go-api/pos/open-orders/${text(id)}`, {
    method: "DELETE",
    headers: { "Idempotency-Key": idempotencyKey(`desktop-open-order-delete-${text(id)}-`) },
  });
  readAnswer(answer, { accept: "any" });
}

export async function apiListSales(session: Session, options: SaleListOptions = {}): Promise<SaleListRow[]> {
  const page = options.page ?? 1;
  const perPage = options.perPage ?? 25;
  const query: Field[] = [
    ["draw", "1"],
    ["start", String((page - 1) * perPage)],
    ["length", String(perPage)],
    ["order[0][column]", "1"],
    ["order[0][dir]", "desc"],
    ["lite", "1"],
    ["include_payment_methods", "1"],
  ];
  if (options.warehouse !== undefined && text(options.warehouse) !== "") query.push(["warehouse_id", text(options.warehouse)]);
  const search = (options.search ?? "").trim();
  if (search !== "") query.push(["search[value]", search], ["search", search]);
  if (options.startDate) query.push(["start_date", options.startDate], ["date_start", options.startDate]);
  if (options.endDate) query.push(["end_date", options.endDate], ["date_end", options.endDate]);
  if (options.paymentStatus && options.paymentStatus !== "all") query.push(["payment_status", options.paymentStatus]);
  if (options.saleStatus && options.saleStatus !== "all") query.push(["sale_status", options.saleStatus]);
  const answer = await callApi(session, `/go-api/sales?${encodeForm(query)}`);
  if (isRecord(answer) && Array.isArray(answer.data)) return answer.data as SaleListRow[];
  return Array.isArray(answer) ? (answer as SaleListRow[]) : [];
}

async function envelopeData(session: Session, path: string, fallback: string): Promise<unknown> {
  return readAnswer(await callApi(session, path), { fallback }).data;
}

export async function apiGetSaleDetail(session: Session, id: Id): Promise<SaleDetail> {
  return (await envelopeData(session, `/go-api/sales/${text(id)}/detail`, "Detail penjualan tidak tersedia.")) as SaleDetail;
}

export async function apiGetSalePrintData(session: Session, id: Id): Promise<Record<string, unknown>> {
  return (await envelopeData(session, `/go-api/sales/${text(id)}/print-data`, "Data cetak penjualan tidak tersedia.")) as Record<
    string,
    unknown
  >;
}

export async function apiGetInvoiceUrl(session: Session, id: Id): Promise<{ invoice_url?: string; reference_no?: string }> {
  const data = await envelopeData(session, `/go-api/sales/${text(id)}/invoice-url`, "Tautan invoice tidak tersedia.");
  return isRecord(data) ? (data as { invoice_url?: string; reference_no?: string }) : {};
}

/** The payment form: the answer's `data`, else the answer itself. */
export async function apiGetPaymentForm(session: Session, id: Id): Promise<PaymentForm> {
  const answer = await callApi(session, `/go-api/sales/${text(id)}/payment-form`);
  if (isRecord(answer) && isRecord(answer.data)) return answer.data as PaymentForm;
  return isRecord(answer) ? (answer as PaymentForm) : {};
}

export async function apiAddSalePayment(
  session: Session,
  payment: LaterPayment,
  key: string = idempotencyKey("desktop-sale-payment-"),
): Promise<void> {
  const distribute = (payment.allocations?.length ?? 0) > 1;
  const path = `/go-api/sales/${text(payment.saleId)}/payments${distribute ? "/distribute" : ""}`;
  const fields: Field[] = [
    ["sale_id", text(payment.saleId)],
    ["amount-paid", String(payment.amount)],
    ["paid_by", payment.paidBy],
    ["reference_no", payment.referenceNo ?? ""],
    ["note", payment.note ?? ""],
    ["bank_mutation_token", payment.bankMutationToken ?? ""],
    ["bank_mutation_bypass", payment.bankMutationBypass ? "1" : "0"],
    ["bank_mutation_bypass_reason", payment.bankMutationBypassReason ?? ""],
    [
      "allocations",
      distribute ? JSON.stringify((payment.allocations ?? []).map((a) => ({ sale_id: a.sale_id, amount: a.amount }))) : "",
    ],
  ];
  const files: MultipartFile[] = payment.attachment ? [{ field: "userfile", ...payment.attachment }] : [];
  readAnswer(await sendFields(session, path, fields, files, key));
}

/** A bank mutation the store found and reserved, or not. */
export interface MutationFound {
  /** The answer says `success: true` and gives a token. */
  found: boolean;
  /** The reservation's token ("" when none was given). */
  token: string;
  message: string;
}

/**
 * Asks the store for the bank mutation a payment names; a later payment's
 * check goes to its sale. A refusal (`success: false`, `status: "error"`)
 * fails with the store's text; the check carries no idempotency key.
 */
export async function apiVerifyBankMutation(session: Session, check: MutationCheck): Promise<MutationFound> {
  const path =
    check.saleId === undefined ? "/go-api/pos/bank-mutation/verify" : `/go-api/sales/${text(check.saleId)}/bank-mutation/verify`;
  const fields: Field[] = [
    ["bank", check.bank],
    ["amount", String(check.amount)],
    ["sender_name", check.senderName],
    ["date", check.date],
  ];
  const answer = await sendForm(session, path, fields);
  const record = readAnswer(answer, { accept: "any", statusRefuses: true, fallback: "Mutasi belum ditemukan." });
  const token = text(record.verification_token);
  return { found: record.success === true && token !== "", token, message: text(record.message) };
}

export async function apiGetPaymentAttachment(session: Session, address: string): Promise<string> {
  // Nothing is asked of an address that is not the store's proof route.
  if (!address.startsWith(`${session.host}/go-api/payment-attachments/`)) {
    throw new StoreFailure("refused", "Alamat bukti pembayaran tidak valid.");
  }
  const token = await getAccessToken(session);
  return exchange(() => platform().images.fetchProtected(address, token));
}

// Register, health and expenses.
import { refusalText } from "../envelope";
import type { Session } from "../session";
import { isRecord, num, text } from "../wire";
import { callApi, encodeForm, freshHeaders, freshQuery, idempotencyKey, sendForm, type Field } from "../transport";
import type { Id, RegisterSummary } from "../types";

export interface RegisterCloseCount {
  cash: number;
  transfer: number;
  cc: number;
  note: string;
}

export interface ExpenseListOptions {
  limit?: number;
  offset?: number;
  warehouse?: Id;
  search?: string;
  startDate?: string;
  endDate?: string;
}

export interface NewExpense {
  categoryId: Id;
  warehouseId: Id;
  amount: number;
  paidBy: string;
  reference?: string;
  note?: string;
  date?: string;
}

function fresh(session: Session, path: string, fields: Field[] = []): Promise<unknown> {
  return callApi(session, `${path}?${freshQuery(fields)}`, { headers: { ...freshHeaders } });
}

function rows(answer: unknown): Record<string, unknown>[] {
  return isRecord(answer) && Array.isArray(answer.rows) ? (answer.rows as Record<string, unknown>[]) : [];
}

function post(session: Session, path: string, fields: Field[], key: string): Promise<unknown> {
  return sendForm(session, path, fields, { key });
}

export async function apiGetRegisterSummary(session: Session): Promise<RegisterSummary> {
  const answer = await fresh(session, "/go-api/pos/register-summary");
  return isRecord(answer) ? (answer as RegisterSummary) : {};
}

export const apiGetRegisterPaymentMethods = async (session: Session) =>
  rows(await fresh(session, "/go-api/pos/register-payment-methods"));
export const apiGetRegisterCashHistory = async (session: Session) =>
  rows(await fresh(session, "/go-api/pos/register-cash-history"));
export const apiGetRegisterTransactions = async (session: Session) =>
  rows(await fresh(session, "/go-api/pos/register-transactions"));
export const apiGetRegisterPaymentHistory = async (session: Session, method: string) =>
  rows(await fresh(session, "/go-api/pos/register-payment-history", [["method", method]]));

export function apiOpenRegister(
  session: Session,
  amount: number,
  note = "",
  key: string = idempotencyKey("desktop-register-open-"),
): Promise<unknown> {
  return post(
    session,
    "/go-api/pos/register/open",
    [
      ["cash_in_hand", String(amount)],
      ["opening_cash", String(amount)],
      ["note", note],
    ],
    key,
  );
}

export function apiAddRegisterCash(
  session: Session,
  amount: number,
  note = "",
  key: string = idempotencyKey("desktop-register-add-cash-"),
): Promise<unknown> {
  return post(
    session,
    "/go-api/pos/register/add-cash",
    [
      ["amount", String(amount)],
      ["note", note],
    ],
    key,
  );
}

export function apiCloseRegister(
  session: Session,
  count: RegisterCloseCount,
  userId?: Id | null,
  key: string = idempotencyKey("desktop-register-close-"),
): Promise<unknown> {
  return post(
    session,
    "/go-api/pos/register/close",
    [
      ["total_cash", String(count.cash)],
      ["total_cash_submitted", String(count.cash)],
      ["total_cheques", String(count.transfer)],
      ["total_cheques_submitted", String(count.transfer)],
      ["total_cc_slips", String(count.cc)],
      ["total_cc_slips_submitted", String(count.cc)],
      ["note", count.note],
      ["transfer_opened_bills", "no"],
      ["user_id", userId === undefined || userId === null ? "" : text(userId)],
    ],
    key,
  );
}

/** Whether a register write was refused, and with what text. */
export function registerRefusal(answer: unknown, fallback: string): string | null {
  return isRecord(answer) && answer.success === false ? refusalText(answer, fallback) : null;
}

export async function apiCheckHealth(session: Session): Promise<boolean> {
  const answer = await fresh(session, "/go-api/health");
  return isRecord(answer) && answer.status === "success";
}

export async function apiListExpenses(
  session: Session,
  options: ExpenseListOptions = {},
): Promise<{ items: Record<string, unknown>[]; totalAmount: number }> {
  const query: Field[] = [
    ["limit", String(options.limit ?? 50)],
    ["offset", String(options.offset ?? 0)],
  ];
  if (options.warehouse !== undefined && text(options.warehouse) !== "") query.push(["warehouse_id", text(options.warehouse)]);
  const search = (options.search ?? "").trim();
  if (search !== "") query.push(["search", search]);
  if (options.startDate) query.push(["start_date", options.startDate]);
  if (options.endDate) query.push(["end_date", options.endDate]);
  const answer = await callApi(session, `/go-api/expenses?${encodeForm(query)}`);
  const items = isRecord(answer) && Array.isArray(answer.data) ? (answer.data as Record<string, unknown>[]) : [];
  return { items, totalAmount: isRecord(answer) ? num(answer.total_amount) : 0 };
}

export async function apiGetExpenseFormData(session: Session): Promise<Record<string, unknown>> {
  const answer = await callApi(session, "/go-api/expenses/form-data");
  if (isRecord(answer) && isRecord(answer.data)) return answer.data;
  return isRecord(answer) ? answer : {};
}

/** A date-time field's value as the server stores it. */
export function expenseDate(value: string): string {
  if (value.length === 16) return `${value.replace("T", " ")}:00`;
  return value.replace("T", " ");
}

export function apiCreateExpense(
  session: Session,
  expense: NewExpense,
  key: string = idempotencyKey("desktop-expense-"),
): Promise<unknown> {
  const fields: Field[] = [
    ["category_id", text(expense.categoryId)],
    ["warehouse_id", text(expense.warehouseId)],
    ["amount", String(expense.amount)],
    ["paid_by", expense.paidBy],
    ["reference", expense.reference ?? ""],
    ["note", expense.note ?? ""],
  ];
  if (expense.date) fields.push(["date", expenseDate(expense.date)]);
  return post(session, "/go-api/expenses", fields, key);
}

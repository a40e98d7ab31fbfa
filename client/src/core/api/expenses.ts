// Expenses: the list, the form's data, recording one.
import { readAnswer } from "../envelope";
import type { Session } from "../session";
import { isRecord, num, text } from "../wire";
import { callApi, encodeForm, idempotencyKey, sendForm, type Field } from "../transport";
import type { Id } from "../types";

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

export async function apiCreateExpense(
  session: Session,
  expense: NewExpense,
  key: string = idempotencyKey("desktop-expense-"),
): Promise<void> {
  const fields: Field[] = [
    ["category_id", text(expense.categoryId)],
    ["warehouse_id", text(expense.warehouseId)],
    ["amount", String(expense.amount)],
    ["paid_by", expense.paidBy],
    ["reference", expense.reference ?? ""],
    ["note", expense.note ?? ""],
  ];
  if (expense.date) fields.push(["date", expenseDate(expense.date)]);
  // Only an explicit refusal (`success: false`, `status: "error"`) turns it down.
  readAnswer(await sendForm(session, "/go-api/expenses", fields, { key }), { accept: "any", statusRefuses: true });
}

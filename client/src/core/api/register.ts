// The cash register: its summary and histories, opening, adding cash, closing.
import { readAnswer } from "../envelope";
import type { Session } from "../session";
import { isRecord, text } from "../wire";
import { callApi, freshHeaders, freshQuery, idempotencyKey, sendForm, type Field } from "../transport";
import type { Id, RegisterSummary } from "../types";

export interface RegisterCloseCount {
  cash: number;
  transfer: number;
  cc: number;
  note: string;
}

function fresh(session: Session, path: string, fields: Field[] = []): Promise<unknown> {
  return callApi(session, `${path}?${freshQuery(fields)}`, { headers: { ...freshHeaders } });
}

function rows(answer: unknown): Record<string, unknown>[] {
  return isRecord(answer) && Array.isArray(answer.rows) ? (answer.rows as Record<string, unknown>[]) : [];
}

// A register write need not say `success`: only `success: false` refuses it.
async function post(session: Session, path: string, fields: Field[], key: string): Promise<void> {
  readAnswer(await sendForm(session, path, fields, { key }), { accept: "record" });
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
): Promise<void> {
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
): Promise<void> {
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
): Promise<void> {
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

// Customers: search, the form's configuration, creating one, the phone number.
import { readAnswer, recordsOf, refusal } from "../envelope";
import type { Session } from "../session";
import { isRecord, text } from "../wire";
import { callApi, encodeForm, idempotencyKey, sendForm, type Field } from "../transport";
import type { Id } from "../types";

export async function apiSearchCustomers(session: Session, term: string): Promise<Record<string, unknown>[]> {
  return recordsOf(await callApi(session, `/go-api/pos/customers?term=${encodeURIComponent(term)}&limit=7`));
}

export async function apiGetCustomerFormConfig(session: Session): Promise<Record<string, unknown>> {
  const answer = await callApi(session, "/go-api/customers/form-config");
  return isRecord(answer) && isRecord(answer.data) ? answer.data : {};
}

/** The customer the store made: the answer's `data`, its id falling back to the answer's own. */
export async function apiCreateCustomer(
  session: Session,
  fields: Field[],
  key: string = idempotencyKey("desktop-customer-"),
): Promise<Record<string, unknown>> {
  const answer = readAnswer(await sendForm(session, "/go-api/customers", fields, { key }));
  const customer = isRecord(answer.data) ? { ...answer.data } : {};
  if (text(customer.id) === "") customer.id = answer.id;
  return customer;
}

export async function apiCheckCustomerPhone(session: Session, customerId: Id | null | undefined, phone: string): Promise<void> {
  if (phone.replace(/\D/g, "").length <= 6) return;
  const answer = await callApi(
    session,
    `/go-api/customers/check-phone?${encodeForm([
      ["customer_id", text(customerId)],
      ["phone", phone],
      ["fresh", String(Date.now())],
    ])}`,
  );
  const reading = { fallback: "Nomor HP/WA sudah digunakan pelanggan lain." };
  if (readAnswer(answer, reading).available !== true) throw refusal(answer, reading);
}

export async function apiUpdateCustomerPhone(session: Session, customerId: Id, phone: string): Promise<void> {
  await apiCheckCustomerPhone(session, customerId, phone);
  const id = text(customerId);
  const answer = await sendForm(
    session,
    `/go-api/customers/${id}`,
    [
      ["phone", phone],
      ["validate_phone_unique", "1"],
    ],
    { method: "PATCH", key: idempotencyKey(`desktop-customer-phone-${id}-`) },
  );
  readAnswer(answer, { accept: "any", fallback: "Gagal memperbarui nomor customer." });
}

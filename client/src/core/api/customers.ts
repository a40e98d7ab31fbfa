// Customers: search, the form's configuration, creating one, the phone number.
import { readEnvelope, refusalText } from "../envelope";
import type { Session } from "../session";
import { isRecord, text } from "../wire";
import { callApi, encodeForm, idempotencyKey, sendForm, type Field } from "../transport";
import type { Id } from "../types";

export function apiSearchCustomers(session: Session, term: string): Promise<unknown> {
  return callApi(session, `/go-api/pos/customers?term=${encodeURIComponent(term)}&limit=7`);
}

export async function apiGetCustomerFormConfig(session: Session): Promise<Record<string, unknown>> {
  const answer = await callApi(session, "/go-api/customers/form-config");
  return isRecord(answer) && isRecord(answer.data) ? answer.data : {};
}

export function apiCreateCustomer(
  session: Session,
  fields: Field[],
  key: string = idempotencyKey("desktop-customer-"),
): Promise<unknown> {
  return sendForm(session, "/go-api/customers", fields, { key });
}

/** The customer a create answer made (`data`, its id falling back to the top-level id), or the failure text. */
export function createdCustomer(answer: unknown): { customer: Record<string, unknown> } | { failure: string } {
  const envelope = readEnvelope(answer, "Gagal menambah pelanggan.");
  if (!envelope.ok) return { failure: envelope.message };
  const data = isRecord(answer) && isRecord(answer.data) ? { ...answer.data } : {};
  if (text(data.id) === "" && isRecord(answer)) data.id = answer.id;
  return { customer: data };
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
  if (isRecord(answer) && answer.success === true && answer.available === true) return;
  throw new Error(refusalText(answer, "Nomor HP/WA sudah digunakan pelanggan lain."));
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
  if (isRecord(answer) && answer.success === false) throw new Error(refusalText(answer, "Gagal memperbarui nomor customer."));
}

// The store's configuration for this counter: POS settings, payment methods, health.
import { readAnswer, readOptional, unreadable } from "../envelope";
import type { Session } from "../session";
import { isRecord, memberAt, text } from "../wire";
import { callApi, freshHeaders, freshQuery } from "../transport";
import type { PaymentMethodOption, PosConfig } from "../types";

export async function apiGetPosConfig(session: Session): Promise<PosConfig> {
  const reading = { fallback: "Konfigurasi POS tidak tersedia." };
  const answer = readAnswer(await callApi(session, "/go-api/pos/config"), reading);
  if (!isRecord(answer.data)) throw unreadable(undefined, reading);
  return answer.data as PosConfig;
}

export async function apiGetPaymentMethods(session: Session): Promise<PaymentMethodOption[]> {
  // An answer without methods offers none.
  const rows = memberAt(readOptional(await callApi(session, "/go-api/payment-methods")), "data/rows");
  if (!Array.isArray(rows)) return [];
  return rows.map((row: unknown) => {
    const r = isRecord(row) ? row : {};
    return { value: text(r.code), label: text(r.name) };
  });
}

export async function apiCheckHealth(session: Session): Promise<boolean> {
  const answer = await callApi(session, `/go-api/health?${freshQuery()}`, { headers: { ...freshHeaders } });
  return readOptional(answer, { accept: "status" }) !== null;
}

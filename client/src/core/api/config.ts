// The store's configuration for this counter: POS settings, payment methods, health.
import { readEnvelope } from "../envelope";
import type { Session } from "../session";
import { isRecord, text } from "../wire";
import { callApi, freshHeaders, freshQuery } from "../transport";
import type { PaymentMethodOption, PosConfig } from "../types";

export async function apiGetPosConfig(session: Session): Promise<PosConfig> {
  const answer = await callApi(session, "/go-api/pos/config");
  const envelope = readEnvelope(answer, "Konfigurasi POS tidak tersedia.");
  if (!envelope.ok) throw new Error(envelope.message);
  if (!isRecord(answer) || !isRecord(answer.data)) throw new Error("Konfigurasi POS tidak tersedia.");
  return envelope.data as PosConfig;
}

export async function apiGetPaymentMethods(session: Session): Promise<PaymentMethodOption[]> {
  const answer = await callApi(session, "/go-api/payment-methods");
  if (!isRecord(answer) || answer.success !== true || !isRecord(answer.data) || !Array.isArray(answer.data.rows)) return [];
  return (answer.data.rows as unknown[]).map((row) => {
    const r = isRecord(row) ? row : {};
    return { value: text(r.code), label: text(r.name) };
  });
}

export async function apiCheckHealth(session: Session): Promise<boolean> {
  const answer = await callApi(session, `/go-api/health?${freshQuery()}`, { headers: { ...freshHeaders } });
  return isRecord(answer) && answer.status === "success";
}

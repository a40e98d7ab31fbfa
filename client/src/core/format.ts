// Shared formatting and naming rules.
import { text } from "./wire";

const grouping = new Intl.NumberFormat("id-ID", { maximumFractionDigits: 0, minimumFractionDigits: 0 });

/** "Rp" followed by the id-ID grouping of a whole amount. */
export function formatRupiah(amount: number): string {
  return `Rp${grouping.format(Math.round(Number.isFinite(amount) ? amount : 0))}`;
}

export function formatNumber(value: number): string {
  return grouping.format(Math.round(Number.isFinite(value) ? value : 0));
}

export function formatDateTime(value: string | number | Date): string {
  const date = value instanceof Date ? value : new Date(typeof value === "string" ? value.replace(" ", "T") : value);
  if (Number.isNaN(date.getTime())) return typeof value === "string" ? value : "";
  return new Intl.DateTimeFormat("id-ID", { dateStyle: "medium", timeStyle: "short" }).format(date);
}

/** `name`, else `product_name`, else `code`, else `product_code`, else "Produk {id}". */
export function productDisplayName(product: Record<string, unknown>): string {
  for (const key of ["name", "product_name", "code", "product_code"]) {
    const value = text(product[key]).trim();
    if (value !== "") return value;
  }
  return `Produk ${text(product.id)}`;
}

/** Digits only; a leading "62" becomes "0". */
export function normalizePhone(phone: string): string {
  const digits = phone.replace(/\D/g, "");
  return digits.startsWith("62") ? `0${digits.slice(2)}` : digits;
}

export function isValidPhone(phone: string): boolean {
  return /^08\d{8,}$/.test(normalizePhone(phone));
}

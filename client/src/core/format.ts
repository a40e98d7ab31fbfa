// Shared formatting and naming rules.
import { text } from "./wire";

const grouping = new Intl.NumberFormat("id-ID", { maximumFractionDigits: 0, minimumFractionDigits: 0 });

// Whole, and never "-0" for an amount that rounds to nothing.
const whole = (value: number) => Math.round(Number.isFinite(value) ? value : 0) || 0;

/** "Rp" followed by the id-ID grouping of a whole amount. */
export function formatRupiah(amount: number): string {
  return `Rp${grouping.format(whole(amount))}`;
}

export function formatNumber(value: number): string {
  return grouping.format(whole(value));
}

// The store's date-times: "YYYY-MM-DD", then " " or "T" and the time, then an optional zone.
const storeDateTime = /^\d{4}-\d{2}-\d{2}([ T]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:\d{2})?)?$/;

/** A date-time for people; a text that is not one of the store's date-times is shown as it is. */
export function formatDateTime(value: string | number | Date): string {
  // The engine would read "0" or "900" as a year: such texts are not dates.
  if (typeof value === "string" && !storeDateTime.test(value)) return value;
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

/** The date as YYYY-MM-DD in this computer's time zone. */
export function localDate(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

// The new-customer form: its empty state, defaults from the store, checks and
// the record selected after a save.
import { isValidPhone } from "../core/format";
import { isRecord, text } from "../core/wire";
import type { Field } from "../core/transport";
import { firstPresent } from "./cart";
import type { Customer } from "../core/choices";

export const customerFormFields = [
  "company",
  "name",
  "phone",
  "address",
  "city",
  "email",
  "customer_group",
  "price_group",
  "payment_term",
] as const;

export type CustomerForm = Record<(typeof customerFormFields)[number], string>;

export function emptyCustomerForm(): CustomerForm {
  return {
    company: "",
    name: "",
    phone: "",
    address: "",
    city: "",
    email: "",
    customer_group: "",
    price_group: "",
    payment_term: "0",
  };
}

function firstId(list: unknown): unknown {
  return Array.isArray(list) && isRecord(list[0]) ? list[0].id : undefined;
}

/** The groups a new customer gets: the store's defaults, else its first group, else 1 and 6. */
export function formGroups(config: Record<string, unknown>): Pick<CustomerForm, "customer_group" | "price_group"> {
  const defaults = isRecord(config.defaults) ? config.defaults : {};
  return {
    customer_group: text(firstPresent(1, defaults.customer_group, firstId(config.customer_groups))),
    price_group: text(firstPresent(6, defaults.price_group, firstId(config.price_groups))),
  };
}

/** Why the form cannot be sent, or null. */
export function customerFormProblem(form: CustomerForm): string | null {
  if (["company", "name", "phone", "address", "city"].some((k) => form[k as keyof CustomerForm].trim() === "")) {
    return "Nama, perusahaan, nomor HP, alamat, dan kota wajib diisi.";
  }
  if (!isValidPhone(form.phone)) return "Nomor HP/WA harus diawali 08 dan minimal 10 digit.";
  return null;
}

export function customerFormWire(form: CustomerForm, config: Record<string, unknown>): Field[] {
  const defaults = isRecord(config.defaults) ? config.defaults : {};
  return [
    ...customerFormFields.map((k): Field => [k, form[k]]),
    ["validate_phone_unique", "1"],
    ["limit_hutang", text(firstPresent(50000, defaults.limit_hutang))],
  ];
}

/** The customer selected after a save: the answer's record where it has the field, else the form. */
export function selectedAfterCreate(created: Record<string, unknown>, form: CustomerForm): Customer {
  const pick = (k: "name" | "company" | "phone" | "address" | "payment_term") => firstPresent(form[k], created[k]);
  return {
    id: created.id as Customer["id"],
    name: text(pick("name")),
    company: text(pick("company")),
    phone: text(pick("phone")),
    address: text(pick("address")),
    payment_term: pick("payment_term"),
  };
}

// Records as the client reads them. Server answers are kept as received, so
// every record allows members beyond the ones named here.

export type Id = string | number;

export interface PaymentMethodOption {
  value: string;
  label: string;
}

export interface BankMutationSettings {
  enabled?: boolean;
  banks?: string[];
  can_bypass?: boolean;
}

export interface PosConfig {
  user?: {
    username?: string;
    email?: string;
    warehouse_id?: Id;
    warehouse?: Id;
    biller_id?: Id;
    biller?: Id;
    [k: string]: unknown;
  };
  warehouses?: { id: Id; name?: string; code?: string; [k: string]: unknown }[];
  billers?: { id: Id; name?: string; [k: string]: unknown }[];
  default_warehouse?: Id;
  default_biller?: Id;
  default_biller_id?: Id;
  biller_id?: Id;
  default_customer?: { id?: Id; name?: string; company?: string; [k: string]: unknown };
  settings?: { default_customer?: Id; default_customer_name?: string; site_name?: string; [k: string]: unknown };
  bank_mutation?: BankMutationSettings;
  [k: string]: unknown;
}

export interface SaleListRow {
  id: Id;
  reference_no?: string;
  date?: string;
  customer?: string;
  customer_name?: string;
  biller?: string;
  created_by?: string;
  grand_total?: number | string;
  paid?: number | string;
  balance?: number | string;
  payment_status?: string;
  payment_methods?: string;
  [k: string]: unknown;
}

export interface SaleDetail {
  inv?: Record<string, unknown>;
  created_by?: { first_name?: string; last_name?: string };
  updated_by?: { first_name?: string; last_name?: string };
  rows?: Record<string, unknown>[];
  payments?: Record<string, unknown>[];
  [k: string]: unknown;
}

export interface PaymentForm {
  sale?: Record<string, unknown>;
  inv?: Record<string, unknown>;
  total_kurang_bayar?: number | string;
  paid_options?: PaymentMethodOption[];
  payment_ref?: string;
  bank_mutation?: BankMutationSettings;
  open_sales?: { id: Id; reference_no?: string; balance?: number | string }[];
  [k: string]: unknown;
}

export interface OpenOrder {
  sale: Record<string, unknown>;
  items: Record<string, unknown>[];
  [k: string]: unknown;
}

export interface RegisterSummary {
  has_open_register?: boolean;
  register_open_time?: string;
  register_close_time?: string;
  user_id?: Id;
  opening_cash?: number | string;
  [k: string]: unknown;
}

export interface PaymentAttachment {
  name: string;
  mime: string;
  dataBase64: string;
}

/** One element of a sale's `payments` list. */
export interface SalePayment {
  paid_by: string;
  amount: number;
  payment_note: string;
  balance_amount: number;
  attachment?: PaymentAttachment | null;
  bank_mutation_token: string;
  bank_mutation_bypass: "1" | "0";
  bank_mutation_bypass_reason: string;
}

/** One element of a sale's or held order's `products` list (keys in wire order). */
export type SaleProduct = Record<string, unknown>;

export interface PosPreferences {
  warehouseId: string;
  billerId: string;
}

export interface CartSnapshot<Line = Record<string, unknown>, Customer = Record<string, unknown>> {
  cart: Line[];
  customer: Customer | null;
}

export type ConnectionState = "checking" | "online" | "offline";

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  notes: string;
  date?: string;
}

export interface UnitEntry {
  unit_id?: Id;
  unit_code?: string;
  unit_name?: string;
  price?: number | string;
  konversi?: number | string;
  regular_price?: number | string;
  promo_active?: unknown;
  last_customer_price?: number | string | null;
  cost?: number | string;
  avg_hpp?: number | string;
  avg_cost?: number | string;
  [k: string]: unknown;
}

/** A cart line: the product record as the server gave it, plus the client's fields. */
export interface CartLine {
  id: Id;
  cartId: string;
  displayName: string;
  qty: number;
  unit: string;
  unitId?: Id | undefined;
  konversi: number;
  salePrice: number;
  discount: number;
  fee: number;
  admin: number;
  serialNo: string;
  expiredProduct: string;
  available_units: UnitEntry[];
  available_stock?: number | string | null | undefined;
  cost_price?: number | string | undefined;
  avg_hpp?: number | string | undefined;
  correctionMissing?: boolean | undefined;
  [k: string]: unknown;
}

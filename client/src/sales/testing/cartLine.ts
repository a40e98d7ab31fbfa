// A cart line for tests: one piece of an ordinary product, with `fields` over it.
import type { CartLine } from "../cart";

export function cartLine(fields: Partial<CartLine> & Record<string, unknown> = {}): CartLine {
  const id = fields.id ?? 1;
  return {
    id,
    cartId: `${String(id)}-1`,
    displayName: `Produk ${id}`,
    qty: 1,
    unit: "Pcs",
    unitId: 1,
    konversi: 1,
    salePrice: 1000,
    discount: 0,
    fee: 0,
    admin: 0,
    serialNo: "",
    expiredProduct: "",
    available_units: [],
    ...fields,
  };
}

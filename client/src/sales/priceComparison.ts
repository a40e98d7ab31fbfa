// "Harga Normal" / "Harga Promo" in the line editor. A unit's price counts as
// present even when it is 0: a unit priced 0 shows no promotion, rather than
// falling back to the line's sale price.
import { num } from "../core/wire";
import { currentUnit, firstPresent, type CartLine } from "./cart";

const truthy = (v: unknown) => v === true || v === 1 || v === "1";

/** The regular price and the promotion price, or null when there is no regular price above 0. */
export function priceComparison(line: CartLine): { regular: number; promo: number | null } | null {
  const unit = currentUnit(line);
  const regular = num(firstPresent(0, unit?.regular_price, line.regular_price));
  if (regular <= 0) return null;
  const price = num(firstPresent(line.salePrice, unit?.price));
  const applies = truthy(unit?.promo_active) || truthy(line.promotion);
  return { regular, promo: applies && price > 0 && price !== regular ? price : null };
}

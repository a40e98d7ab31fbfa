// "Items" and "Subtotal", as the checkout bar and the payment dialog show them.
import { formatNumber, formatRupiah } from "../core/format";
import type { cartTotals } from "./cart";

export function ItemsAndSubtotal({ totals, marked = false }: { totals: ReturnType<typeof cartTotals>; marked?: boolean }) {
  return (
    <>
      <div>
        <dt>Items</dt>
        <dd data-total={marked ? "items" : undefined}>
          {totals.lines} ({formatNumber(totals.quantity)})
        </dd>
      </div>
      <div>
        <dt>Subtotal</dt>
        <dd>{formatRupiah(totals.total)}</dd>
      </div>
    </>
  );
}

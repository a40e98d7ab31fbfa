// The cart's lines. A line re-renders only when its own record, its typed
// quantity or its active mark changes, so long carts stay quick.
import { Minus, Plus, Trash2 } from "lucide-react";
import { memo, useEffect, useRef } from "react";
import { formatNumber } from "../core/format";
import { entryOf, titleOf } from "../shell/commandCatalogue";
import { useShellState } from "../shell/context";
import { isNominal, lineChecks, lineLabels, lineSubtotal, type CartLine } from "./cart";
import type { Counter } from "./counter";
import { IconButton } from "../shell/ui";
import { useCounter, useCounterState } from "./useCounter";

/** The line's detail text as the cart shows it. */
export function lineDetail(line: CartLine, position: number): string {
  const subtotal = formatNumber(lineSubtotal(line));
  if (isNominal(line)) {
    return `${position}# Nominal: ${formatNumber(line.qty)} • Fee: ${formatNumber(line.fee)} • Admin: ${formatNumber(line.admin)} = ${subtotal}`;
  }
  const price =
    line.discount > 0
      ? `${formatNumber(line.salePrice)} - ${formatNumber(line.discount)} = ${formatNumber(line.salePrice - line.discount)}`
      : formatNumber(line.salePrice);
  return `${position}# ${price} / ${line.unit} × ${line.qty} = ${subtotal}`;
}

// Lines out of view are neither laid out nor painted (their last size holds
// their place): a change to one line of a long cart costs that line alone.
const offScreenSkipped = { contentVisibility: "auto", containIntrinsicSize: "auto 58px" } as const;

const deleteLine = entryOf("deleteLine.ask");

const CartRow = memo(function CartRow({
  line,
  index,
  active,
  typed,
  counter,
}: {
  line: CartLine;
  index: number;
  active: boolean;
  typed: string | undefined;
  counter: Counter;
}) {
  const checks = lineChecks(line);
  const tone = checks.danger ? "danger" : checks.warning ? "warning" : "";
  const row = useRef<HTMLLIElement>(null);
  useEffect(() => {
    if (active) row.current?.scrollIntoView?.({ block: "nearest" });
  }, [active]);
  const labels = lineLabels(checks);
  return (
    <li
      ref={row}
      className={["cart-line", tone, active ? "active" : ""].filter(Boolean).join(" ")}
      style={offScreenSkipped}
      aria-current={active ? "true" : undefined}
      data-cart-id={line.cartId}
      onMouseDown={() => counter.setActiveLine(index)}
    >
      <button type="button" className="line-text" onClick={() => counter.openEditor(index)}>
        <strong>{line.displayName}</strong>
        <span className="detail">{lineDetail(line, index + 1)}</span>
        {labels.map((l) => (
          <span key={l} className="label">
            {l}
          </span>
        ))}
        {line.serialNo !== "" && <small>SN: {line.serialNo}</small>}
        {line.expiredProduct !== "" && <small>Kedaluwarsa: {line.expiredProduct}</small>}
      </button>
      <div className="line-tools">
        <span className="subtotal">Rp {formatNumber(lineSubtotal(line))}</span>
        <IconButton icon={Minus} size={14} label="Kurangi jumlah" onClick={() => counter.stepQuantity(-1, index)} />
        <input
          className="qty"
          inputMode="numeric"
          aria-label={isNominal(line) ? "Nominal" : "Jumlah"}
          value={typed ?? String(line.qty)}
          onFocus={(e) => e.currentTarget.select()}
          onChange={(e) => counter.typeQuantity(line.cartId, e.target.value)}
          onBlur={() => counter.leaveQuantity(line.cartId)}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
          }}
        />
        <IconButton icon={Plus} size={14} label="Tambah jumlah" onClick={() => counter.stepQuantity(1, index)} />
        <IconButton
          icon={Trash2}
          size={14}
          className="danger"
          title={titleOf(deleteLine)}
          label={titleOf(deleteLine)}
          onClick={() => counter.askDeleteLine(index)}
        />
      </div>
    </li>
  );
});

export function CartList() {
  const counter = useCounter();
  const lines = useShellState((s) => s.cart);
  const active = useCounterState((s) => s.activeLine);
  const typed = useCounterState((s) => s.typedQty);
  if (lines.length === 0) {
    return (
      <div className="empty">
        <strong>Keranjang masih kosong</strong>
        <p>Cari produk atau scan barcode untuk memulai transaksi.</p>
      </div>
    );
  }
  return (
    <ol className="cart-list" aria-label="Isi keranjang">
      {lines.map((line, index) => (
        <CartRow
          key={line.cartId}
          line={line}
          index={index}
          active={index === Math.min(active, lines.length - 1)}
          typed={typed[line.cartId]}
          counter={counter}
        />
      ))}
    </ol>
  );
}

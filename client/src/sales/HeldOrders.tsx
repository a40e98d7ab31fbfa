// Holding the cart, the open-order list, and deleting an open order. Keys
// (Enter, Escape, F7, F8, arrows) come from the key table and the list.
import { Trash2 } from "lucide-react";
import { useEffect, useRef } from "react";
import { formatNumber } from "../core/format";
import { num, text } from "../core/wire";
import { useShellState } from "../shell/context";
import { DialogHeader, IconButton } from "../shell/ui";
import { useHeldOrderList, useHeldOrderListState, usePayment, usePaymentState } from "./usePayment";

export function HoldConfirm() {
  const payment = usePayment();
  // The hold refuses a second press itself; the busy look waits until the save takes a while.
  const saving = usePaymentState((s) => s.savingShown);
  const lines = useShellState((s) => s.cart.length);
  return (
    <div className="card dialog" role="alertdialog" aria-modal="true" aria-labelledby="hold-title">
      <h2 id="hold-title">Hold transaksi ini?</h2>
      <p>Transaksi berisi {lines} produk akan disimpan ke Open Orders. Cart aktif akan dikosongkan setelah berhasil disimpan.</p>
      <div className="actions">
        <button type="button" disabled={saving} onClick={() => payment.cancelHold()}>
          Batal (Esc)
        </button>
        <button type="button" className="primary" autoFocus disabled={saving} onClick={() => void payment.confirmHold()}>
          {saving ? "Menyimpan…" : "Ya, Hold (Enter)"}
        </button>
      </div>
    </div>
  );
}

function orderTotal(order: Record<string, unknown>): string {
  const formatted = text(order.total_formatted);
  return formatted !== "" ? `Rp${formatted}` : `Rp${formatNumber(num(order.total))}`;
}

export function OpenOrders() {
  const held = useHeldOrderList();
  const { loading, list, active, busy } = useHeldOrderListState();
  const dialog = useRef<HTMLDivElement>(null);
  useEffect(() => {
    dialog.current?.focus();
  }, [loading]);
  useEffect(() => {
    dialog.current?.querySelector("[aria-selected='true']")?.scrollIntoView?.({ block: "nearest" });
  }, [active, list]);

  return (
    <div
      className="card dialog open-orders"
      role="dialog"
      aria-modal="true"
      aria-labelledby="orders-title"
      aria-busy={busy || loading}
      tabIndex={-1}
      ref={dialog}
    >
      <DialogHeader id="orders-title" title="Open Order" onClose={() => held.closeOrders()} />
      {loading ? (
        <p className="muted">Memuat Open Order…</p>
      ) : list.length === 0 ? (
        <p className="muted">Belum ada open order.</p>
      ) : (
        <ul className="results static" role="listbox" aria-label="Open Order">
          {list.map((order, index) => {
            const id = text(order.id);
            return (
              <li
                key={id}
                role="option"
                aria-selected={index === active}
                className={index === active ? "active" : undefined}
                onMouseMove={() => index !== active && held.setActiveOrder(index)}
              >
                <button type="button" className="order-main" data-order-id={id} onClick={() => void held.resumeOrder(id)}>
                  <strong>{text(order.suspend_note) || `Order #${id}`}</strong>
                  <small>
                    {text(order.customer) || text(order.customer_name) || "-"} · {text(order.date)}
                  </small>
                  <span>{orderTotal(order)}</span>
                </button>
                <IconButton
                  icon={Trash2}
                  size={14}
                  className="danger"
                  label="Hapus hold"
                  title="Hapus hold"
                  disabled={busy}
                  onClick={() => held.askDeleteOrder(id)}
                />
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

export function DeleteOpenOrderConfirm() {
  const held = useHeldOrderList();
  const { deleteTarget, busy } = useHeldOrderListState();
  return (
    <div className="card dialog" role="alertdialog" aria-modal="true" aria-labelledby="delete-order-title">
      <h2 id="delete-order-title">Hapus Open Order?</h2>
      <p>Open Order #{deleteTarget} akan dihapus permanen.</p>
      <div className="actions">
        <button type="button" disabled={busy} onClick={() => held.cancelDeleteOrder()}>
          Batal (Esc)
        </button>
        <button type="button" className="primary" autoFocus disabled={busy} onClick={() => void held.confirmDeleteOrder()}>
          {busy ? "Menghapus…" : "Ya (Enter)"}
        </button>
      </div>
    </div>
  );
}

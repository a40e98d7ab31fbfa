// The two confirmations of the cart; Enter and Escape come from the key table.
import { useShellState } from "../shell/context";
import { useCounter, useCounterState } from "./useCounter";

function Confirm({
  title,
  body,
  onCancel,
  onConfirm,
}: {
  title: string;
  body: string;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  return (
    <div className="card dialog" role="alertdialog" aria-modal="true" aria-label={title}>
      <h2>{title}</h2>
      <p>{body}</p>
      <div className="actions">
        <button type="button" onClick={onCancel}>
          Batal (Esc)
        </button>
        <button type="button" className="primary" autoFocus onClick={onConfirm}>
          Ya (Enter)
        </button>
      </div>
    </div>
  );
}

export function DeleteLineConfirm() {
  const counter = useCounter();
  const target = useCounterState((s) => s.deleteTarget);
  const name = useShellState((s) => s.cart.find((l) => l.cartId === target)?.displayName ?? "");
  return (
    <Confirm
      title="Hapus item dari cart?"
      body={`${name} akan dihapus dari transaksi aktif.`}
      onCancel={() => counter.cancelDeleteLine()}
      onConfirm={() => counter.confirmDeleteLine()}
    />
  );
}

export function ClearCartConfirm() {
  const counter = useCounter();
  return (
    <Confirm
      title="Kosongkan cart?"
      body="Semua produk pada transaksi aktif akan dihapus. Tindakan ini tidak memengaruhi transaksi yang sudah tersimpan."
      onCancel={() => counter.cancelClearCart()}
      onConfirm={() => counter.confirmClearCart()}
    />
  );
}

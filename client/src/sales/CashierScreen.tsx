// The one cashier screen under the layers and dialogs.
import type { ConnectionState } from "../core/types";
import { useShellInstance, useShellState } from "../shell/context";
import { CheckoutBar } from "./CheckoutBar";
import { customerDisplayName } from "./choices";

const connectionText: Record<ConnectionState, [string, string]> = {
  online: ["Online", "API tersambung"],
  offline: ["Offline", "API tidak tersambung"],
  checking: ["Memeriksa", "Memeriksa koneksi"],
};

export function CashierScreen() {
  const { productSearch } = useShellInstance();
  const loading = useShellState((s) => s.configLoading);
  const customer = useShellState((s) => s.customer);
  const cartLines = useShellState((s) => s.cart.length);
  const connection = useShellState((s) => s.connection);
  const [label, tooltip] = connectionText[connection];
  return (
    <main className="cashier" aria-label="Kasir">
      {loading ? (
        <p className="loading">Memuat konfigurasi POS…</p>
      ) : (
        <>
          <div className="row">
            <input
              className="customer-field"
              readOnly
              value={customerDisplayName(customer)}
              placeholder="Cari customer (F2)"
              aria-label="Customer"
            />
          </div>
          <div className="row">
            <input
              ref={productSearch}
              className="product-search"
              data-key-role="product-search"
              placeholder="Cari produk atau scan barcode"
              aria-label="Cari produk"
            />
            <span className={`badge ${connection}`} title={tooltip} data-connection={connection}>
              <span className="dot" aria-hidden="true" />
              {label}
            </span>
          </div>
          <section className="cart-panel" aria-label="Keranjang" data-key-role="cart-list">
            {cartLines === 0 ? (
              <div className="empty">
                <strong>Keranjang masih kosong</strong>
                <p>Cari produk atau scan barcode untuk memulai transaksi.</p>
              </div>
            ) : (
              <p>{cartLines} baris tersimpan</p>
            )}
          </section>
          <CheckoutBar />
        </>
      )}
    </main>
  );
}

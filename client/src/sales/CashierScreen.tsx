// The one cashier screen under the layers and dialogs.
import type { ConnectionState } from "../core/types";
import { useShellState } from "../shell/context";
import { CartList } from "./CartList";
import { CheckoutBar } from "./CheckoutBar";
import { CustomerBox } from "./CustomerBox";
import { OfflineBand, UnsentButton } from "./Outbox";
import { ProductSearch } from "./ProductSearch";

const connectionText: Record<ConnectionState, [string, string]> = {
  online: ["Online", "API tersambung"],
  offline: ["Offline", "API tidak tersambung"],
  checking: ["Memeriksa", "Memeriksa koneksi"],
};

function ConnectionBadge() {
  const connection = useShellState((s) => s.connection);
  const [label, tooltip] = connectionText[connection];
  return (
    <span className={`badge ${connection}`} title={tooltip} data-connection={connection}>
      <span className="dot" aria-hidden="true" />
      {label}
    </span>
  );
}

export function CashierScreen() {
  const loading = useShellState((s) => s.configLoading);
  return (
    <main className="cashier" aria-label="Kasir">
      {loading ? (
        <p className="loading">Memuat konfigurasi POS…</p>
      ) : (
        <>
          <CustomerBox />
          <ProductSearch>
            <ConnectionBadge />
            <UnsentButton />
          </ProductSearch>
          <OfflineBand />
          <section className="cart-panel" aria-label="Keranjang" data-key-role="cart-list">
            <CartList />
          </section>
          <CheckoutBar />
        </>
      )}
    </main>
  );
}

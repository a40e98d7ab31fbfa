// The one cashier screen under the layers and dialogs.
import { useMemo } from "react";
import type { ConnectionState } from "../core/types";
import { expensesOf } from "../backoffice/expenses";
import { usePrinting } from "../receipts/PrinterDialog";
import { useCommands, useShellActions, useShellInstance, useShellState } from "../shell/context";
import { CartList } from "./CartList";
import { CheckoutBar } from "./CheckoutBar";
import { CustomerBox } from "./CustomerBox";
import { offlineOf } from "./offline";
import { OfflineBand, UnsentButton } from "./Outbox";
import { ProductSearch } from "./ProductSearch";
import { useCounter } from "./useCounter";
import { usePayment } from "./usePayment";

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

/** The counter's commands, for as long as the cashier screen is there. The
 * counter itself lives as long as the shell (same lifetime, nothing to stop). */
function CounterCommands() {
  const counter = useCounter();
  const actions = useShellActions();
  const payment = usePayment();
  // The printing area exists from here on, so checkout can print through it.
  usePrinting();
  const shell = useShellInstance();
  const expenses = expensesOf(shell);
  // The outbox is sent whenever the store answers, for as long as the shell lives.
  offlineOf(shell);
  useCommands(
    useMemo(
      () => ({
        ...counter.commands(),
        ...payment.commands(),
        "printer.open": () => actions.openDialog("printerDevice"),
        "expense.new": () => void expenses.start(),
        "expense.save": () => void expenses.save(),
        "expense.close": () => expenses.close(),
      }),
      [counter, payment, actions, expenses],
    ),
  );
  return null;
}

export function CashierScreen() {
  const loading = useShellState((s) => s.configLoading);
  return (
    <main className="cashier" aria-label="Kasir">
      <CounterCommands />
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

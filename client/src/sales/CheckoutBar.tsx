// The cart totals and the two rows of command buttons.
import { useShallow } from "zustand/react/shallow";
import { useMemo } from "react";
import { formatRupiah } from "../core/format";
import { text } from "../core/wire";
import { useShellActions, useShellState, useShellView } from "../shell/context";
import type { KeyState } from "../shell/keySources";
import type { ShellState } from "../shell/shellStore";
import { cartTotals } from "./cart";
import { ItemsAndSubtotal } from "./CartTotals";
import { checkoutBar, type BarButton } from "./checkoutButtons";

/** Per button: shown, enabled, highlighted; flat, so that an unchanged bar compares equal. */
function barView({ state, keys }: { state: ShellState; keys: KeyState }): boolean[] {
  return checkoutBar.flatMap((b) => [
    state.commands[b.command] !== undefined,
    b.enabled ? b.enabled(state, keys) : true,
    b.highlighted?.(state, keys) === true,
  ]);
}

function BarButtonView({ button, enabled, highlighted }: { button: BarButton; enabled: boolean; highlighted: boolean }) {
  const actions = useShellActions();
  const { Icon, label, title, command, arg } = button;
  return (
    <button
      type="button"
      title={title}
      aria-label={label ?? title}
      className={["bar-button", label ? "labelled" : "", highlighted ? "active" : ""].filter(Boolean).join(" ")}
      aria-pressed={button.highlighted ? highlighted : undefined}
      disabled={!enabled}
      onClick={() => actions.run(command, arg)}
    >
      <Icon size={16} aria-hidden="true" />
      {label && <span>{label}</span>}
    </button>
  );
}

export function CheckoutBar() {
  const view = useShellView(useShallow(barView));
  const warehouse = useShellState((s) => (s.config?.warehouses ?? []).find((w) => text(w.id) === s.warehouseId));
  const lines = useShellState((s) => s.cart);
  const totals = useMemo(() => cartTotals(lines), [lines]);
  return (
    <footer className="checkout-bar">
      <dl className="totals">
        <ItemsAndSubtotal totals={totals} marked />
        <div>
          <dt>Pengiriman</dt>
          <dd>{formatRupiah(0)}</dd>
        </div>
        <div>
          <dt>Total Bayar</dt>
          <dd data-total="pay">{formatRupiah(totals.total)}</dd>
        </div>
        {warehouse && (
          <div>
            <dt>Gudang</dt>
            <dd>{warehouse.name ?? warehouse.code}</dd>
          </div>
        )}
      </dl>
      {[1, 2].map((row) => (
        <div className={`commands row-${row}`} key={row}>
          {checkoutBar.map((b, i) =>
            b.row === row && view[i * 3] ? (
              <BarButtonView
                key={`${b.command}:${b.arg ?? ""}`}
                button={b}
                enabled={view[i * 3 + 1] === true}
                highlighted={view[i * 3 + 2] === true}
              />
            ) : null,
          )}
        </div>
      ))}
    </footer>
  );
}

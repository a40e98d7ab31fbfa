// The cart totals and the two rows of command buttons.
import { formatRupiah } from "../core/format";
import { text } from "../core/wire";
import { useShellActions, useShellState } from "../shell/context";
import type { ShellState } from "../shell/shellStore";
import { checkoutBar, type BarButton } from "./checkoutBar";

function BarButtonView({ button, state }: { button: BarButton; state: ShellState }) {
  const actions = useShellActions();
  const { Icon, label, title, command, arg } = button;
  const highlighted = button.highlighted?.(state) === true;
  return (
    <button
      type="button"
      title={title}
      aria-label={label ?? title}
      className={highlighted ? "bar-button active" : "bar-button"}
      aria-pressed={button.highlighted ? highlighted : undefined}
      disabled={button.enabled ? !button.enabled(state) : false}
      onClick={() => actions.run(command, arg)}
    >
      <Icon size={16} aria-hidden="true" />
      {label && <span>{label}</span>}
    </button>
  );
}

export function CheckoutBar() {
  const state = useShellState((s) => s);
  const warehouse = (state.config?.warehouses ?? []).find((w) => text(w.id) === state.warehouseId);
  const shown = checkoutBar.filter((b) => state.commands[b.command] !== undefined && (b.offered?.() ?? true));
  return (
    <footer className="checkout-bar">
      <dl className="totals">
        <div>
          <dt>Items</dt>
          <dd>0 (0)</dd>
        </div>
        <div>
          <dt>Total Bayar</dt>
          <dd>{formatRupiah(0)}</dd>
        </div>
        {warehouse && (
          <div>
            <dt>Gudang</dt>
            <dd>{warehouse.name ?? warehouse.code}</dd>
          </div>
        )}
      </dl>
      {[1, 2].map((row) => (
        <div className="commands" key={row}>
          {shown
            .filter((b) => b.row === row)
            .map((b) => (
              <BarButtonView key={`${b.command}:${b.arg ?? ""}`} button={b} state={state} />
            ))}
        </div>
      ))}
    </footer>
  );
}

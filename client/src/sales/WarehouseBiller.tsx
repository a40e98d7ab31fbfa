// "Gudang & Biller": each change takes effect and is saved at once.
import { text } from "../core/wire";
import { useShellActions, useShellState } from "../shell/context";
import { useCounter } from "./useCounter";
import { DialogHeader } from "../shell/ui";

export function WarehouseBiller() {
  const counter = useCounter();
  const actions = useShellActions();
  const warehouses = useShellState((s) => s.config?.warehouses ?? []);
  const billers = useShellState((s) => s.config?.billers ?? []);
  const warehouseId = useShellState((s) => s.warehouseId);
  const billerId = useShellState((s) => s.billerId);
  const close = () => actions.closeDialog("warehouseBiller");
  return (
    <div className="card dialog" role="dialog" aria-modal="true" aria-labelledby="warehouse-title">
      <DialogHeader id="warehouse-title" title="Gudang & Biller" onClose={close} />
      <label>
        Gudang
        <select name="warehouse" value={warehouseId} onChange={(e) => counter.chooseWarehouse(e.target.value)}>
          {warehouseId === "" && <option value="">-</option>}
          {warehouses.map((w) => (
            <option key={text(w.id)} value={text(w.id)}>
              {text(w.name) || text(w.code)}
            </option>
          ))}
        </select>
      </label>
      <label>
        Biller
        <select name="biller" value={billerId} onChange={(e) => counter.chooseBiller(e.target.value)}>
          {billerId === "" && <option value="">-</option>}
          {billers.map((b) => (
            <option key={text(b.id)} value={text(b.id)}>
              {text(b.name)}
            </option>
          ))}
        </select>
      </label>
      <div className="actions">
        {/* The printer dialog comes with the receipts; until then the button is not offered. */}
        <PrinterButton />
        <button type="button" className="primary" onClick={close}>
          Simpan
        </button>
      </div>
    </div>
  );
}

function PrinterButton() {
  const actions = useShellActions();
  const offered = useShellState((s) => s.commands["printer.open"] !== undefined);
  if (!offered) return null;
  return (
    // The printer dialog is drawn behind this one, so this one gives way (its choices are saved already).
    <button
      type="button"
      onClick={() => {
        actions.closeDialog("warehouseBiller");
        actions.run("printer.open");
      }}
    >
      Pengaturan printer
    </button>
  );
}

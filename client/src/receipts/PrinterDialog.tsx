// "Perangkat Kasir": the receipt printer and the drawer test. The choice
// applies at once; the list is read when the dialog opens.
import { X } from "lucide-react";
import { useEffect } from "react";
import { useStore } from "zustand";
import { useShellActions, useShellInstance } from "../shell/context";
import { printingOf } from "./printing";

export function usePrinting() {
  return printingOf(useShellInstance());
}

export function PrinterDialog() {
  const printing = usePrinting();
  const actions = useShellActions();
  const { printer, printers } = useStore(printing.store);
  useEffect(() => {
    void printing.reloadPrinters();
  }, [printing]);
  const close = () => actions.closeDialog("printerDevice");
  return (
    <div className="card dialog" role="dialog" aria-modal="true" aria-labelledby="printer-title">
      <header className="dialog-header">
        <h2 id="printer-title">Perangkat Kasir</h2>
        <button type="button" className="icon-button" aria-label="Tutup" onClick={close}>
          <X size={18} aria-hidden="true" />
        </button>
      </header>
      <label>
        Printer struk
        <select name="printer" value={printer} onChange={(e) => printing.choosePrinter(e.target.value)}>
          <option value="">Pilih printer</option>
          {printer !== "" && !printers.includes(printer) && <option value={printer}>{printer}</option>}
          {printers.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
      </label>
      <div className="actions">
        <button type="button" onClick={() => void printing.reloadPrinters()}>
          Muat ulang
        </button>
        <button type="button" disabled={printer === ""} onClick={() => void printing.testDrawer()}>
          Tes cash drawer
        </button>
      </div>
    </div>
  );
}

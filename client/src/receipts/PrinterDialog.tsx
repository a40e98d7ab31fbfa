// "Perangkat Kasir": the receipt printer and the drawer test. The choice
// applies at once; the list is read when the dialog opens.
import { useEffect } from "react";
import { useStore } from "zustand";
import { useShellActions, useShellInstance } from "../shell/context";
import { printingOf } from "./printing";
import { DialogHeader } from "../shell/ui";

export function usePrinting() {
  return printingOf(useShellInstance());
}

/** "Printer struk": "Pilih printer" and the names; a choice applies and is stored at once. */
export function PrinterSelect({ name }: { name: string }) {
  const printing = usePrinting();
  const { printer, printers } = useStore(printing.store);
  return (
    <label>
      Printer struk
      <select name={name} value={printer} onChange={(e) => printing.choosePrinter(e.target.value)}>
        <option value="">Pilih printer</option>
        {printer !== "" && !printers.includes(printer) && <option value={printer}>{printer}</option>}
        {printers.map((p) => (
          <option key={p} value={p}>
            {p}
          </option>
        ))}
      </select>
    </label>
  );
}

export function PrinterDialog() {
  const printing = usePrinting();
  const actions = useShellActions();
  const printer = useStore(printing.store, (s) => s.printer);
  useEffect(() => {
    void printing.reloadPrinters();
  }, [printing]);
  const close = () => actions.closeDialog("printerDevice");
  return (
    <div className="card dialog" role="dialog" aria-modal="true" aria-labelledby="printer-title">
      <DialogHeader id="printer-title" title="Perangkat Kasir" onClose={close} />
      <PrinterSelect name="printer" />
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

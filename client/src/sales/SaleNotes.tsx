// "Catatan Penjualan": the sale note and the staff note.
import { useState } from "react";
import { useShellActions } from "../shell/context";
import { usePayment, usePaymentState } from "./usePayment";
import { DialogHeader } from "../shell/ui";

export function SaleNotes() {
  const payment = usePayment();
  const actions = useShellActions();
  const [note, setNote] = useState(usePaymentState((s) => s.note));
  const [staffNote, setStaffNote] = useState(usePaymentState((s) => s.staffNote));
  const close = () => actions.closeDialog("saleNotes");
  return (
    <form
      className="card dialog"
      role="dialog"
      aria-modal="true"
      aria-labelledby="notes-title"
      onSubmit={(e) => {
        e.preventDefault();
        payment.saveNotes(note, staffNote);
      }}
    >
      <DialogHeader id="notes-title" title="Catatan Penjualan" onClose={close} />
      <label>
        Catatan pelanggan
        <textarea
          name="note"
          autoFocus
          value={note}
          placeholder="Catatan yang berkaitan dengan penjualan atau pelanggan"
          onChange={(e) => setNote(e.target.value)}
        />
      </label>
      <label>
        Catatan staf
        <textarea
          name="staffNote"
          value={staffNote}
          placeholder="Catatan internal untuk staf"
          onChange={(e) => setStaffNote(e.target.value)}
        />
      </label>
      <div className="actions">
        <button
          type="button"
          onClick={() => {
            setNote("");
            setStaffNote("");
          }}
        >
          Kosongkan
        </button>
        <button type="button" onClick={close}>
          Batal
        </button>
        <button type="submit" className="primary">
          Simpan Catatan
        </button>
      </div>
    </form>
  );
}

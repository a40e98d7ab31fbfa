// "Catatan Penjualan": the sale note and the staff note.
import { useState } from "react";
import { useShellActions } from "../shell/context";
import { usePayment, usePaymentState } from "./usePayment";
import { DialogForm } from "../shell/ui";

export function SaleNotes() {
  const payment = usePayment();
  const actions = useShellActions();
  const [note, setNote] = useState(usePaymentState((s) => s.note));
  const [staffNote, setStaffNote] = useState(usePaymentState((s) => s.staffNote));
  const close = () => actions.closeDialog("saleNotes");
  return (
    <DialogForm
      id="notes-title"
      title="Catatan Penjualan"
      onSubmit={() => payment.saveNotes(note, staffNote)}
      onClose={close}
      submitLabel="Simpan Catatan"
      extraActions={
        <button
          type="button"
          onClick={() => {
            setNote("");
            setStaffNote("");
          }}
        >
          Kosongkan
        </button>
      }
    >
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
    </DialogForm>
  );
}

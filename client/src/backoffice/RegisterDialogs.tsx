// "Tambah Uang Kasir" and "Tutup Kasir". Enter in the close dialog comes from the key table.
import { useMemo } from "react";
import { useStore } from "zustand";
import { formatRupiah } from "../core/format";
import { storedPaper } from "../receipts/layout";
import { useCommands, useShellInstance, useShellState } from "../shell/context";
import { counted, expectedCash, registerAreaOf } from "./register";
import { DialogForm } from "../shell/ui";

export function AddRegisterCash() {
  const area = registerAreaOf(useShellInstance());
  const { addAmount, addNote, busy } = useStore(area.store);
  const amount = Number(addAmount || "0");
  useCommands(useMemo(() => ({ "addRegisterCash.close": () => area.closeAddCash() }), [area]));
  return (
    <DialogForm
      id="add-cash-title"
      title="Tambah Uang Kasir"
      onSubmit={() => void area.addCash()}
      onClose={() => area.closeAddCash()}
      busy={busy}
      submitLabel="Tambah Uang"
      busyLabel="Memproses…"
      submitDisabled={!(amount > 0)}
    >
      <label>
        Jumlah uang
        <input
          name="add-amount"
          inputMode="numeric"
          autoFocus
          placeholder="Contoh: 100000"
          value={addAmount}
          onChange={(e) => area.set({ addAmount: e.target.value.replace(/\D/g, "") })}
        />
      </label>
      <label>
        Catatan (opsional)
        <input
          name="add-note"
          placeholder="Default: Tambah uang kasir"
          value={addNote}
          onChange={(e) => area.set({ addNote: e.target.value })}
        />
      </label>
      {addAmount !== "" && (
        <p className="info">
          Nominal tambahan <strong>{formatRupiah(amount)}</strong>
        </p>
      )}
    </DialogForm>
  );
}

export function CloseRegister() {
  const shell = useShellInstance();
  const area = registerAreaOf(shell);
  const summary = useShellState((s) => s.register);
  const { closeCash, closeTransfer, closeCard, closeNote, busy } = useStore(area.store);
  useCommands(
    useMemo(() => ({ "register.close": () => void area.close(), "closeRegister.close": () => area.cancelClose() }), [area]),
  );
  const expected = expectedCash(summary);
  const difference = counted(closeCash) - expected;
  return (
    <DialogForm
      id="close-register-title"
      title="Tutup Kasir"
      onSubmit={() => void area.close()}
      onClose={() => area.cancelClose()}
      busy={busy}
      submitLabel="Tutup & Cetak"
      busyLabel="Memproses…"
    >
      <p className="register-row">
        <span>Kas menurut sistem</span>
        <strong>{formatRupiah(expected)}</strong>
      </p>
      <label>
        Total tunai fisik
        <input
          name="close-cash"
          inputMode="numeric"
          autoFocus
          value={closeCash}
          onChange={(e) => area.set({ closeCash: e.target.value.replace(/[^\d-]/g, "") })}
        />
      </label>
      <label>
        Total transfer/non-tunai
        <input
          name="close-transfer"
          inputMode="numeric"
          value={closeTransfer}
          onChange={(e) => area.set({ closeTransfer: e.target.value.replace(/\D/g, "") })}
        />
      </label>
      <label>
        Total kartu/CC
        <input
          name="close-card"
          inputMode="numeric"
          value={closeCard}
          onChange={(e) => area.set({ closeCard: e.target.value.replace(/\D/g, "") })}
        />
      </label>
      <label>
        Catatan
        <textarea name="close-note" value={closeNote} onChange={(e) => area.set({ closeNote: e.target.value })} />
      </label>
      <p className={difference === 0 ? "register-row balanced" : "register-row"} data-difference={difference}>
        <span>Selisih kas</span>
        <strong>{formatRupiah(difference)}</strong>
      </p>
      <p className="muted">Struk ringkasan ukuran {storedPaper()} mm akan otomatis dicetak setelah kasir ditutup.</p>
    </DialogForm>
  );
}

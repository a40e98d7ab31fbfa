// "Tambah Uang Kasir" and "Tutup Kasir". Enter in the close dialog comes from the key table.
import { useMemo } from "react";
import { useStore } from "zustand";
import { formatRupiah } from "../core/format";
import { storedPaper } from "../receipts/layout";
import { useCommands, useShellInstance, useShellState } from "../shell/context";
import { counted, expectedCash, registerAreaOf } from "./register";
import { DialogHeader } from "../shell/ui";

export function AddRegisterCash() {
  const area = registerAreaOf(useShellInstance());
  const { addAmount, addNote, busy } = useStore(area.store);
  const amount = Number(addAmount || "0");
  useCommands(useMemo(() => ({ "addRegisterCash.close": () => area.closeAddCash() }), [area]));
  return (
    <form
      className="card dialog"
      role="dialog"
      aria-modal="true"
      aria-labelledby="add-cash-title"
      onSubmit={(e) => {
        e.preventDefault();
        void area.addCash();
      }}
    >
      <DialogHeader id="add-cash-title" title="Tambah Uang Kasir" onClose={() => area.closeAddCash()} disabled={busy} />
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
      <div className="actions">
        <button type="button" disabled={busy} onClick={() => area.closeAddCash()}>
          Batal
        </button>
        <button type="submit" className="primary" disabled={busy || !(amount > 0)}>
          {busy ? "Memproses…" : "Tambah Uang"}
        </button>
      </div>
    </form>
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
    <form
      className="card dialog"
      role="dialog"
      aria-modal="true"
      aria-labelledby="close-register-title"
      onSubmit={(e) => {
        e.preventDefault();
        void area.close();
      }}
    >
      <DialogHeader id="close-register-title" title="Tutup Kasir" onClose={() => area.cancelClose()} disabled={busy} />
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
      <div className="actions">
        <button type="button" disabled={busy} onClick={() => area.cancelClose()}>
          Batal
        </button>
        <button type="submit" className="primary" disabled={busy}>
          {busy ? "Memproses…" : "Tutup & Cetak"}
        </button>
      </div>
    </form>
  );
}

// "Buka Kasir": in front of the counter while no register is open. No close
// button, no backdrop close; it ends by opening the register or logging out.
import { useMemo, type FormEvent } from "react";
import { useStore } from "zustand";
import { useCommands, useShellActions, useShellInstance } from "../shell/context";
import { ErrorBox } from "../shell/ui";
import { registerAreaOf } from "./register";

export function RegisterGate() {
  const shell = useShellInstance();
  const actions = useShellActions();
  const area = registerAreaOf(shell);
  const cash = useStore(area.store, (s) => s.gateCash);
  const note = useStore(area.store, (s) => s.gateNote);
  const error = useStore(area.store, (s) => s.gateError);
  const busy = useStore(area.store, (s) => s.busy);

  const open = (event?: FormEvent) => {
    event?.preventDefault();
    void area.openFromGate();
  };

  // Enter anywhere in the gate opens the register (the key table calls it).
  useCommands(useMemo(() => ({ "register.open": () => void area.openFromGate() }), [area]));

  return (
    <form className="card dialog" role="dialog" aria-modal="true" aria-labelledby="gate-title" onSubmit={open}>
      <h2 id="gate-title">Buka Kasir</h2>
      <p className="muted">Register harus dibuka sebelum menu POS dapat digunakan.</p>
      <label>
        Saldo awal tunai
        <input
          name="opening-cash"
          inputMode="numeric"
          value={cash}
          placeholder="Contoh: 500000"
          autoFocus
          onChange={(e) => area.set({ gateCash: e.target.value.replace(/\D/g, "") })}
        />
      </label>
      <label>
        Catatan (opsional)
        <input
          name="opening-note"
          value={note}
          placeholder="Contoh: Shift pagi"
          onChange={(e) => area.set({ gateNote: e.target.value })}
        />
      </label>
      <ErrorBox error={error} />
      <div className="actions">
        <button type="button" onClick={() => void actions.logout()}>
          Logout
        </button>
        <button type="submit" className="primary" disabled={busy}>
          {busy ? "Memproses…" : "Buka Kasir"}
        </button>
      </div>
    </form>
  );
}

// "Buka Kasir": in front of the counter while no register is open. No close
// button, no backdrop close; it ends by opening the register or logging out.
import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { useCommands, useShellActions, useShellInstance, useShellState } from "../shell/context";
import { ErrorBox, useBusy } from "../shell/ui";
import { registerAreaOf } from "./register";

export function RegisterGate() {
  const shell = useShellInstance();
  const actions = useShellActions();
  const session = useShellState((s) => s.session);
  const [cash, setCash] = useState("");
  const [note, setNote] = useState("");
  const { busy, error, run } = useBusy();

  const open = async (event?: FormEvent) => {
    event?.preventDefault();
    if (busy || !session) return;
    await run(async () => {
      const failure = await registerAreaOf(shell).openRegister(cash === "" ? 0 : Number(cash), note);
      if (failure !== "") throw new Error(failure);
      if (!shell.store.getState().dialogs.includes("registerGate")) {
        setCash("");
        setNote("");
      }
    }, "Gagal membuka kasir.");
  };

  // Enter anywhere in the gate opens the register (the key table calls it).
  const latest = useRef(open);
  useEffect(() => {
    latest.current = open;
  });
  useCommands(useMemo(() => ({ "register.open": () => void latest.current() }), []));
  useEffect(() => {
    actions.setKeyState({ busy: { registerAction: busy } });
    return () => actions.setKeyState({ busy: { registerAction: false } });
  }, [actions, busy]);

  return (
    <form className="card dialog" role="dialog" aria-modal="true" aria-labelledby="gate-title" onSubmit={(e) => void open(e)}>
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
          onChange={(e) => setCash(e.target.value.replace(/\D/g, ""))}
        />
      </label>
      <label>
        Catatan (opsional)
        <input name="opening-note" value={note} placeholder="Contoh: Shift pagi" onChange={(e) => setNote(e.target.value)} />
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

// The overlay in front of everything once the session is refused; it ends by
// a re-login or by leaving. Enter, wherever the focus is, comes from the key
// table, which gives it to this overlay before anything behind it.
import { LockKeyhole } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { useCommands, useShellActions } from "./context";
import { ErrorBox, useBusy } from "./ui";

export function SessionExpired() {
  const actions = useShellActions();
  const [password, setPassword] = useState("");
  const { busy, error, run } = useBusy();
  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (password === "" || busy) return;
    await run(async () => {
      await actions.relogin(password);
      setPassword("");
    }, "Password tidak benar atau login gagal.");
  };
  const latest = useRef(submit);
  useEffect(() => {
    latest.current = submit;
  });
  useCommands(useMemo(() => ({ "relogin.submit": () => void latest.current() }), []));
  return (
    <form
      className="card dialog"
      role="alertdialog"
      aria-modal="true"
      aria-labelledby="expired-title"
      onSubmit={(e) => void submit(e)}
    >
      <span className="dialog-icon warning" aria-hidden="true">
        <LockKeyhole size={22} />
      </span>
      <h2 id="expired-title">Sesi telah berakhir</h2>
      <p>
        Sesi login sudah tidak berlaku, misalnya karena akun masuk kembali pada perangkat yang sama. Masukkan password untuk
        melanjutkan.
      </p>
      <p className="info">
        Cart, customer, catatan, gudang, dan biller tetap tersimpan. Transaksi tidak akan dikirim ulang otomatis.
      </p>
      <label>
        Password
        <input
          name="relogin-password"
          type="password"
          value={password}
          placeholder="Masukkan password kasir"
          autoFocus
          onChange={(e) => setPassword(e.target.value)}
        />
      </label>
      <ErrorBox error={error} />
      <div className="actions">
        <button type="button" onClick={() => void actions.logout()} disabled={busy}>
          Keluar
        </button>
        <button type="submit" className="primary" disabled={busy || password === ""}>
          {busy ? "Memeriksa…" : "Masuk Kembali (Enter)"}
        </button>
      </div>
    </form>
  );
}

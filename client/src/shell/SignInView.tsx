// The sign-in view, shown while there is no session.
import { useEffect, useMemo, useState, type FormEvent } from "react";
import { writeSessionOwner } from "../core/localStore";
import { loadRememberedPassword, saveRememberedPassword, signIn } from "../core/session";
import { readLocal, removeLocal, writeLocal } from "../core/webStorage";
import { useShellActions } from "./context";
import logo from "./logo.svg";
import { exampleHost, isRetiredHost, keys } from "./settings";
import { ErrorBox, useBusy } from "./ui";

export function SignInView() {
  const actions = useShellActions();
  const initialHost = useMemo(() => {
    const stored = readLocal(keys.host) ?? "";
    if (readLocal(keys.hostMigrated) === null) {
      writeLocal(keys.hostMigrated, "1");
      if (isRetiredHost(stored)) {
        removeLocal(keys.host);
        return "";
      }
    }
    return stored;
  }, []);
  const storedUser = useMemo(() => readLocal(keys.username) ?? "", []);
  const [host, setHost] = useState(initialHost);
  const [username, setUsername] = useState(storedUser);
  const [password, setPassword] = useState("");
  const [remember, setRemember] = useState(false);
  const { busy, error, run } = useBusy();

  useEffect(() => {
    let live = true;
    loadRememberedPassword().then(
      (saved) => {
        if (live && saved !== "") {
          setPassword(saved);
          setRemember(true);
        }
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  const ready = host.trim() !== "" && username.trim() !== "" && password !== "" && !busy;
  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!ready) return;
    await run(async () => {
      // The owner kept for the last session goes first: a stop before the store names this user must not restore it under another's name.
      const session = await signIn(host, username, password, (signedHost) =>
        writeSessionOwner(signedHost, "").catch(() => undefined),
      );
      writeLocal(keys.host, host.trim());
      writeLocal(keys.username, username.trim());
      await saveRememberedPassword(remember ? password : null).catch(() => undefined);
      actions.setSession(session);
    }, "Login gagal.");
  };

  return (
    <main className="center-card">
      <form className="card sign-in" onSubmit={(e) => void submit(e)} aria-label="Masuk">
        <img src={logo} alt="Logo Sarivo POS" width={56} height={56} />
        <h1>Sarivo POS</h1>
        <p className="muted">Masuk ke aplikasi kasir desktop</p>
        <label>
          Host
          <input
            name="host"
            value={host}
            placeholder={exampleHost}
            onChange={(e) => setHost(e.target.value)}
            autoComplete="url"
          />
          <small className="muted">Alamat toko, misalnya {exampleHost}</small>
        </label>
        <label>
          Username
          <input
            name="username"
            value={username}
            placeholder="Masukkan username"
            autoFocus={storedUser === ""}
            onChange={(e) => setUsername(e.target.value)}
            autoComplete="username"
          />
        </label>
        <label>
          Password
          <input
            name="password"
            type="password"
            value={password}
            placeholder="Masukkan password"
            autoFocus={storedUser !== ""}
            onChange={(e) => setPassword(e.target.value)}
            autoComplete="current-password"
          />
        </label>
        <label className="check">
          <input
            type="checkbox"
            checked={remember}
            onChange={(e) => {
              setRemember(e.target.checked);
              if (!e.target.checked) saveRememberedPassword(null).catch(() => undefined);
            }}
          />
          Simpan password dengan aman
        </label>
        <ErrorBox error={error} />
        <button type="submit" className="primary" disabled={!ready}>
          {busy ? "Menghubungkan…" : "Masuk ke POS"}
        </button>
      </form>
    </main>
  );
}

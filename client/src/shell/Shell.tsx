import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type FormEvent,
  type KeyboardEvent,
} from "react";
import { apiGetPaymentMethods, apiGetPosConfig } from "../core/api/catalog";
import { apiGetRegisterSummary, apiOpenRegister, registerRefusal } from "../core/api/register";
import { startConnectivityMonitor } from "../core/connectivity";
import { formatRupiah } from "../core/format";
import { invoke, isInsideHost } from "../core/host";
import { readCartSnapshot, readPreferences, writePreferences } from "../core/localStore";
import {
  clearSession,
  loadRememberedPassword,
  restoreSession,
  saveRememberedPassword,
  sessionExpiredEvent,
  signIn,
  type Session,
} from "../core/session";
import { readLocal, removeLocal, text, writeLocal } from "../core/storage";
import type { ConnectionState, PaymentMethodOption, PosConfig, RegisterSummary } from "../core/types";
import { checkForUpdate } from "../core/updates";
import { applyDefaultCustomer, chooseWarehouseAndBiller, customerDisplayName, type Customer } from "./choices";
import { exampleHost, isRetiredHost, keys, readThemeMode, type ThemeMode } from "./settings";
import { errorText, prepareWideWindow, useWindowSizing } from "./windowSizing";
import logo from "./logo.svg";

export const noticeMs = 3500;

/** The failure's own text when it is one raised inside the client, else the fallback. */
export function messageOr(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message !== "" ? failure.message : fallback;
}

export type SideLayer = "catalog" | "sales" | "expenses" | "settings" | "register";

export const sideLayerTitles: Record<SideLayer, string> = {
  catalog: "Produk",
  sales: "Daftar Penjualan",
  expenses: "Daftar Pengeluaran",
  settings: "Pengaturan POS",
  register: "Ringkasan Kasir",
};

/** What the shell offers the screens inside it. */
export interface ShellApi {
  session: Session | null;
  config: PosConfig | null;
  warehouseId: string;
  billerId: string;
  paymentMethods: PaymentMethodOption[];
  sideLayer: SideLayer | null;
  showNotice: (message: string) => void;
  toggleSideLayer: (layer: SideLayer) => Promise<void>;
  closeSideLayers: () => void;
  focusProductSearch: () => void;
  fullScreen: boolean;
  toggleFullScreen: () => Promise<void>;
  themeMode: ThemeMode;
  setThemeMode: (mode: ThemeMode) => void;
}

const ShellContext = createContext<ShellApi | null>(null);

export function useShell(): ShellApi {
  const api = useContext(ShellContext);
  if (!api) throw new Error("useShell outside the shell");
  return api;
}

function useNotice() {
  const [notice, setNotice] = useState("");
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const showNotice = useCallback((message: string) => {
    clearTimeout(timer.current);
    setNotice(message);
    if (message !== "") timer.current = setTimeout(() => setNotice(""), noticeMs);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [notice, showNotice] as const;
}

function useSystemDark(): boolean {
  const query = typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null;
  const [dark, setDark] = useState(query?.matches ?? false);
  useEffect(() => {
    if (!query) return;
    const follow = (event: MediaQueryListEvent) => setDark(event.matches);
    query.addEventListener("change", follow);
    return () => query.removeEventListener("change", follow);
  }, [query]);
  return dark;
}

export function Shell() {
  const [session, setSession] = useState<Session | null>(null);
  const [restored, setRestored] = useState(false);
  const [config, setConfig] = useState<PosConfig | null>(null);
  const [configLoading, setConfigLoading] = useState(false);
  const [choice, setChoice] = useState({ warehouseId: "", billerId: "" });
  const [customer, setCustomer] = useState<Customer | null>(null);
  const [cart, setCart] = useState<unknown[]>([]);
  const [paymentMethods, setPaymentMethods] = useState<PaymentMethodOption[]>([{ value: "CASH", label: "Cash" }]);
  const [register, setRegister] = useState<RegisterSummary | null>(null);
  const [gate, setGate] = useState(false);
  const [connection, setConnection] = useState<ConnectionState>("checking");
  const [notice, showNotice] = useNotice();
  const [themeMode, setThemeModeState] = useState<ThemeMode>(readThemeMode);
  const [fullScreen, setFullScreen] = useState(false);
  const systemDark = useSystemDark();
  const [sideLayer, setSideLayer] = useState<SideLayer | null>(null);
  const [expired, setExpired] = useState(false);
  const [confirmLogout, setConfirmLogout] = useState(false);
  const dark = themeMode === "dark" || (themeMode === "system" && systemDark);

  // Each session record starts its own work; answers for an older one are dropped.
  const generation = useRef(0);
  const reloginNext = useRef(false);
  const customerRestored = useRef(false);
  const searchField = useRef<HTMLInputElement>(null);
  const focusProductSearch = useCallback(() => setTimeout(() => searchField.current?.focus(), 0), []);

  useEffect(() => {
    document.documentElement.dataset.theme = dark ? "dark" : "light";
  }, [dark]);

  // Start-up: leave full screen, check for updates, restore the session.
  useEffect(() => {
    if (isInsideHost()) invoke("window_set_fullscreen", { fullscreen: false }).catch(() => undefined);
    checkForUpdate(false).catch(() => undefined);
    let live = true;
    restoreSession().then((restoredSession) => {
      if (!live) return;
      setSession(restoredSession);
      setRestored(true);
    });
    return () => {
      live = false;
    };
  }, []);

  // The window follows whether a side layer is open.
  useWindowSizing(sideLayer !== null, showNotice);

  useEffect(() => {
    const onExpired = () => setExpired(true);
    window.addEventListener(sessionExpiredEvent, onExpired);
    return () => window.removeEventListener(sessionExpiredEvent, onExpired);
  }, []);

  // Cart and customer come back whenever the store host changes.
  const host = session?.host ?? "";
  useEffect(() => {
    let live = true;
    customerRestored.current = false;
    (host === "" ? Promise.resolve({ cart: [], customer: null }) : readCartSnapshot<unknown, Customer>(host)).then((snapshot) => {
      if (!live) return;
      setCart(snapshot.cart);
      const back = snapshot.customer && text(snapshot.customer.id) !== "" ? snapshot.customer : null;
      customerRestored.current = back !== null;
      if (back) setCustomer(back);
    });
    return () => {
      live = false;
    };
  }, [host]);

  const refreshRegister = useCallback(
    async (current: Session, run: number) => {
      try {
        const summary = await apiGetRegisterSummary(current);
        if (run !== generation.current) return;
        setRegister(summary);
        setGate(summary.has_open_register !== true);
      } catch (failure) {
        if (run === generation.current) showNotice(messageOr(failure, "Gagal memeriksa register kasir."));
      }
    },
    [showNotice],
  );

  // Per-session start: every new session record.
  useEffect(() => {
    if (!session) return;
    const run = ++generation.current;
    const relogin = reloginNext.current;
    reloginNext.current = false;
    checkForUpdate(false).catch(() => undefined);
    // A new session record restarts the per-session state: that is this effect's job.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setConfig(null);
    setConfigLoading(true);
    if (!relogin) setChoice({ warehouseId: "", billerId: "" });
    (async () => {
      try {
        const loaded = await apiGetPosConfig(session);
        if (run !== generation.current) return;
        if (!relogin) {
          const username = text(loaded.user?.username) || text(loaded.user?.email);
          const chosen = chooseWarehouseAndBiller(loaded, await readPreferences(session.host, username));
          if (run !== generation.current) return;
          setChoice(chosen);
          writePreferences(session.host, username, chosen).catch(() => undefined);
          if (!customerRestored.current) {
            const fallback = applyDefaultCustomer(loaded);
            if (fallback) setCustomer(fallback);
          }
        }
        setConfig(loaded);
        apiGetPaymentMethods(session).then(
          (methods) => {
            if (run === generation.current && methods.length > 0) setPaymentMethods(methods);
          },
          () => undefined,
        );
      } catch (failure) {
        if (run === generation.current) showNotice(messageOr(failure, "Gagal memuat konfigurasi POS."));
      } finally {
        if (run === generation.current) setConfigLoading(false);
      }
    })();
    const monitor = startConnectivityMonitor(session, setConnection);
    void refreshRegister(session, run);
    return () => monitor.stop();
  }, [session, showNotice, refreshRegister]);

  const closeSideLayers = useCallback(() => setSideLayer(null), []);

  const setThemeMode = useCallback((mode: ThemeMode) => {
    writeLocal(keys.theme, mode);
    setThemeModeState(mode);
  }, []);

  // Full screen lasts for this window only; the host's state changes first.
  const toggleFullScreen = useCallback(async () => {
    const next = !fullScreen;
    if (isInsideHost()) {
      try {
        await invoke("window_set_fullscreen", { fullscreen: next });
      } catch (failure) {
        showNotice(messageOr(failure, "Gagal mengubah mode layar."));
        return;
      }
    }
    setFullScreen(next);
  }, [fullScreen, showNotice]);

  /**
   * Opens a layer (widening the window first) or, when it is open, closes all
   * layers. Layer screens run their own opening action when they mount.
   */
  const toggleSideLayer = useCallback(
    async (layer: SideLayer) => {
      if (sideLayer === layer) {
        setSideLayer(null);
        if (layer === "catalog") focusProductSearch();
        return;
      }
      try {
        await prepareWideWindow();
      } catch (failure) {
        showNotice(`Gagal menyiapkan jendela: ${errorText(failure)}`);
        return;
      }
      setSideLayer(layer);
    },
    [sideLayer, focusProductSearch, showNotice],
  );

  const logout = useCallback(async () => {
    try {
      await clearSession();
    } catch (failure) {
      const detail = errorText(failure);
      showNotice(detail ? `Gagal menghapus sesi aman: ${detail}` : "Gagal menghapus sesi aman.");
      return;
    }
    generation.current += 1;
    setSideLayer(null);
    setExpired(false);
    setConfirmLogout(false);
    setGate(false);
    setRegister(null);
    setConfig(null);
    setCustomer(null);
    setSession(null);
  }, [showNotice]);

  const openRegister = useCallback(
    async (amount: number, note: string) => {
      if (!session) return;
      const answer = await apiOpenRegister(session, amount, note);
      const refused = registerRefusal(answer, "Gagal membuka kasir.");
      if (refused) throw new Error(refused);
      setRegister(await apiGetRegisterSummary(session));
      setGate(false);
      showNotice("Register kasir berhasil dibuka.");
      focusProductSearch();
    },
    [session, showNotice, focusProductSearch],
  );

  const relogin = useCallback(
    async (password: string) => {
      if (!session) return;
      const username = (readLocal(keys.username) ?? "").trim() || text(config?.user?.username).trim();
      if (username === "") throw new Error("Username tidak ditemukan. Silakan keluar dan login kembali.");
      const renewed = await signIn(session.host, username, password);
      reloginNext.current = true;
      setSession(renewed);
      setExpired(false);
      showNotice("Sesi berhasil dipulihkan. Cart tetap tersimpan.");
    },
    [session, config, showNotice],
  );

  let body;
  if (!restored) {
    body = (
      <main className="center-card">
        <section className="card" aria-busy="true">
          <h1>Sarivo POS</h1>
          <p>Memuat sesi aman…</p>
        </section>
      </main>
    );
  } else if (!session) {
    body = <SignInView onSignedIn={setSession} />;
  } else {
    body = (
      <CashierScreen
        loading={configLoading}
        config={config}
        warehouseId={choice.warehouseId}
        customer={customer}
        cart={cart}
        connection={connection}
        searchField={searchField}
        paymentMethods={paymentMethods}
        onLogout={() => setConfirmLogout(true)}
      />
    );
  }

  const api: ShellApi = {
    session,
    config,
    warehouseId: choice.warehouseId,
    billerId: choice.billerId,
    paymentMethods,
    sideLayer,
    showNotice,
    toggleSideLayer,
    closeSideLayers,
    focusProductSearch,
    fullScreen,
    toggleFullScreen,
    themeMode,
    setThemeMode,
  };

  return (
    <ShellContext.Provider value={api}>
      <div
        className={sideLayer ? "shell with-layer" : "shell"}
        data-register-open={register === null ? undefined : String(register.has_open_register === true)}
      >
        {body}
        {session && sideLayer && (
          <SideLayerFrame
            layer={sideLayer}
            onClose={() => {
              closeSideLayers();
              if (sideLayer === "catalog") focusProductSearch();
            }}
          />
        )}
        {session && gate && <RegisterGate onOpen={openRegister} onLogout={() => void logout()} />}
        {session && confirmLogout && <ConfirmLogout onCancel={() => setConfirmLogout(false)} onConfirm={() => void logout()} />}
        <Notice text={notice} onClose={() => showNotice("")} />
        {session && expired && <SessionExpired onRelogin={relogin} onLogout={() => void logout()} />}
      </div>
    </ShellContext.Provider>
  );
}

/** The right-hand panel beside the cashier screen; its content comes from the layer's own screen. */
function SideLayerFrame({ layer, onClose, children }: { layer: SideLayer; onClose: () => void; children?: React.ReactNode }) {
  return (
    <aside className="side-layer" aria-label={sideLayerTitles[layer]}>
      <header>
        <h2>{sideLayerTitles[layer]}</h2>
        <button type="button" className="icon-button" aria-label={`Tutup ${sideLayerTitles[layer]}`} onClick={onClose}>
          ×
        </button>
      </header>
      <div className="side-layer-body">{children}</div>
    </aside>
  );
}

function Notice({ text: message, onClose }: { text: string; onClose: () => void }) {
  return (
    <div className="notice-region" role="status" aria-live="polite">
      {message !== "" && (
        <div className="notice">
          <strong>Sarivo POS</strong>
          <p>{message}</p>
          <button type="button" className="icon-button" aria-label="Tutup notifikasi" onClick={onClose}>
            ×
          </button>
        </div>
      )}
    </div>
  );
}

/** A form's busy flag and error text, and a runner that keeps them right. */
function useBusy() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const run = async (action: () => Promise<void>, fallback: string) => {
    setBusy(true);
    setError("");
    try {
      await action();
    } catch (failure) {
      setError(messageOr(failure, fallback));
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, run };
}

function ErrorBox({ error }: { error: string }) {
  if (error === "") return null;
  return (
    <p className="error" role="alert">
      {error}
    </p>
  );
}

function SignInView({ onSignedIn }: { onSignedIn: (session: Session) => void }) {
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
      const session = await signIn(host, username, password);
      writeLocal(keys.host, host.trim());
      writeLocal(keys.username, username.trim());
      await saveRememberedPassword(remember ? password : null).catch(() => undefined);
      onSignedIn(session);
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

function RegisterGate({ onOpen, onLogout }: { onOpen: (amount: number, note: string) => Promise<void>; onLogout: () => void }) {
  const [cash, setCash] = useState("");
  const [note, setNote] = useState("");
  const { busy, error, run } = useBusy();
  const open = async (event?: FormEvent) => {
    event?.preventDefault();
    if (busy) return;
    await run(async () => {
      await onOpen(cash === "" ? 0 : Number(cash), note);
      setCash("");
      setNote("");
    }, "Gagal membuka kasir.");
  };
  return (
    <div className="backdrop">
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
          <button type="button" onClick={onLogout}>
            Logout
          </button>
          <button type="submit" className="primary" disabled={busy}>
            {busy ? "Memproses…" : "Buka Kasir"}
          </button>
        </div>
      </form>
    </div>
  );
}

function ConfirmLogout({ onCancel, onConfirm }: { onCancel: () => void; onConfirm: () => void }) {
  const keys = (event: KeyboardEvent) => {
    if (event.key === "Escape") onCancel();
  };
  return (
    <div className="backdrop" onClick={(e) => e.target === e.currentTarget && onCancel()} onKeyDown={keys}>
      <div className="card dialog" role="alertdialog" aria-modal="true" aria-labelledby="logout-title">
        <h2 id="logout-title">Logout dari POS?</h2>
        <p>Sesi login akan diakhiri. Cart yang belum selesai tetap aman tersimpan di SQLite.</p>
        <div className="actions">
          <button type="button" onClick={onCancel}>
            Batal (Esc)
          </button>
          <button type="button" className="primary" autoFocus onClick={onConfirm}>
            Ya, logout (Enter)
          </button>
        </div>
      </div>
    </div>
  );
}

function SessionExpired({ onRelogin, onLogout }: { onRelogin: (password: string) => Promise<void>; onLogout: () => void }) {
  const [password, setPassword] = useState("");
  const { busy, error, run } = useBusy();
  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (password === "" || busy) return;
    await run(async () => {
      await onRelogin(password);
      setPassword("");
    }, "Password tidak benar atau login gagal.");
  };
  return (
    <div className="backdrop overlay">
      <form
        className="card dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="expired-title"
        onSubmit={(e) => void submit(e)}
      >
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
          <button type="button" onClick={onLogout} disabled={busy}>
            Keluar
          </button>
          <button type="submit" className="primary" disabled={busy || password === ""}>
            {busy ? "Memeriksa…" : "Masuk Kembali (Enter)"}
          </button>
        </div>
      </form>
    </div>
  );
}

const connectionText: Record<ConnectionState, [string, string]> = {
  online: ["Online", "API tersambung"],
  offline: ["Offline", "API tidak tersambung"],
  checking: ["Memeriksa", "Memeriksa koneksi"],
};

interface CashierProps {
  loading: boolean;
  config: PosConfig | null;
  warehouseId: string;
  customer: Customer | null;
  cart: unknown[];
  connection: ConnectionState;
  searchField: React.RefObject<HTMLInputElement | null>;
  paymentMethods: PaymentMethodOption[];
  onLogout: () => void;
}

function CashierScreen({ loading, config, warehouseId, customer, cart, connection, searchField, onLogout }: CashierProps) {
  const [label, tooltip] = connectionText[connection];
  const warehouse = (config?.warehouses ?? []).find((w) => text(w.id) === warehouseId);
  return (
    <main className="cashier" aria-label="Kasir">
      {loading ? (
        <p className="loading">Memuat konfigurasi POS…</p>
      ) : (
        <>
          <div className="row">
            <input
              className="customer-field"
              readOnly
              value={customerDisplayName(customer)}
              placeholder="Cari customer (F2)"
              aria-label="Customer"
            />
          </div>
          <div className="row">
            <input
              ref={searchField}
              className="product-search"
              placeholder="Cari produk atau scan barcode"
              aria-label="Cari produk"
            />
            <span className={`badge ${connection}`} title={tooltip} data-connection={connection}>
              <span className="dot" aria-hidden="true" />
              {label}
            </span>
          </div>
          <section className="cart-panel" aria-label="Keranjang">
            {cart.length === 0 ? (
              <div className="empty">
                <strong>Keranjang masih kosong</strong>
                <p>Cari produk atau scan barcode untuk memulai transaksi.</p>
              </div>
            ) : (
              <p>{cart.length} baris tersimpan</p>
            )}
          </section>
          <footer className="checkout-bar">
            <dl className="totals">
              <div>
                <dt>Items</dt>
                <dd>0 (0)</dd>
              </div>
              <div>
                <dt>Total Bayar</dt>
                <dd>{formatRupiah(0)}</dd>
              </div>
              {warehouse && (
                <div>
                  <dt>Gudang</dt>
                  <dd>{warehouse.name ?? warehouse.code}</dd>
                </div>
              )}
            </dl>
            <div className="commands">
              <button type="button" title="Logout" onClick={onLogout}>
                Logout
              </button>
            </div>
          </footer>
        </>
      )}
    </main>
  );
}

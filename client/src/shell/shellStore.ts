// The shell's state for the life of the window, its transitions (each one
// written once, here) and the actions that run them. Screens read slices of
// the state through selectors and call the actions; the actions object never
// changes, so a screen re-renders only when its slice does.
import { createStore, type StoreApi } from "zustand/vanilla";
import { apiGetPaymentMethods, apiGetPosConfig } from "../core/api/config";
import { apiGetRegisterSummary } from "../core/api/register";
import { failureTextOr } from "../core/failure";
import { createIntents, ownerHost, type Intent, type IntentLedger, type Intents, type CartWrite } from "../core/intents";
import {
  intentLedger,
  intentOwner,
  openLocalStore,
  cashierOf,
  preferenceScope,
  readConfigCache,
  readSessionOwner,
  writeSessionOwner,
  readKeptCart,
  scopeHost,
  readPreferences,
  writeConfigCache,
  writePreferences,
} from "../core/localStore";
import { isUnreachable } from "../core/outbox";
import { platform } from "../core/platform";
import { clearSession, restoreSession, signIn, type Session } from "../core/session";
import { readLocal, writeLocal } from "../core/webStorage";
import type { CartLine, ConnectionState, PaymentMethodOption, PosConfig, RegisterSummary, UpdateInfo } from "../core/types";
import { checkForUpdate, installUpdate } from "../core/updates";
import { isRecord, text } from "../core/wire";
import { applyDefaultCustomer, chooseWarehouseAndBiller, type Customer } from "../core/choices";
import type { CommandMap, CommandName } from "./commands";
import { dialogBusy, type DialogId } from "./dialogs";
import { createKeySources, type KeySources } from "./keySources";
import { sideLayers, type SideLayer } from "./layers";
import { keys, readThemeMode, type ThemeMode } from "./settings";
import { prepareWideWindow } from "./windowSizing";
import { keepCart } from "./cartKeeping";

export const noticeMs = 3500;
export const initialPaymentMethods: PaymentMethodOption[] = [{ value: "CASH", label: "Cash" }];

export interface ShellState {
  session: Session | null;
  /** Whose money calls these are: the store's own name for the signed-in user, "" until known. */
  owner: string;
  restored: boolean;
  /** Marks the work of one session record; answers for an older one are dropped. */
  generation: number;
  config: PosConfig | null;
  configLoading: boolean;
  warehouseId: string;
  billerId: string;
  customer: Customer | null;
  customerRestored: boolean;
  cart: CartLine[];
  paymentMethods: PaymentMethodOption[];
  register: RegisterSummary | null;
  connection: ConnectionState;
  sideLayer: SideLayer | null;
  /** Counts openings of side layers: a layer's screen runs its opening action when it changes. */
  layerOpening: number;
  dialogs: DialogId[];
  /** The held order the cart was resumed from. */
  heldOrderId: string | null;
  /** An earlier money call whose outcome is not known, and what the cashier may do about it. */
  intentQuestion: IntentQuestion | null;
  fullScreen: boolean;
  themeMode: ThemeMode;
  appVersion: string;
  /** The update on offer and its check and installation. */
  update: UpdateInfo | null;
  updateChecking: boolean;
  updateInstalling: boolean;
  updateDownloaded: number;
  updateTotal: number | null;
  commands: Readonly<CommandMap>;
}

/**
 * The question put when an operation would go on past an earlier attempt
 * whose outcome is not known: send that one again unchanged, check it, or
 * go on as a new operation.
 */
export interface IntentQuestion {
  /** The earlier attempt, in the cashier's words. */
  what: string;
  /** Absent when this session may not send it (another cashier's). */
  resend?(): void;
  /** Opens where the cashier can see whether it was stored. */
  check: { label: string; run(): void } | null;
  goOn(): void;
  /** Leaves everything as it was. */
  cancel?(): void;
  /** Another cashier went on past it: Enter checks, it never resends. */
  overtaken?: boolean;
}

/** What Enter chooses on the question: never "go on as a new transaction". */
export function defaultIntentAnswer(question: IntentQuestion): "resend" | "check" | "cancel" {
  if (question.resend && !question.overtaken) return "resend";
  return question.check ? "check" : "cancel";
}

export function initialShellState(): ShellState {
  return {
    session: null,
    owner: "",
    restored: false,
    generation: 0,
    config: null,
    configLoading: false,
    warehouseId: "",
    billerId: "",
    customer: null,
    customerRestored: false,
    cart: [],
    paymentMethods: initialPaymentMethods,
    register: null,
    connection: "checking",
    sideLayer: null,
    layerOpening: 0,
    dialogs: [],
    heldOrderId: null,
    intentQuestion: null,
    fullScreen: false,
    themeMode: readThemeMode(),
    appVersion: "",
    update: null,
    updateChecking: false,
    updateInstalling: false,
    updateDownloaded: 0,
    updateTotal: null,
    commands: {},
  };
}

// Per-session start: a new session record restarts the per-session state.
// The cart and the customer are not per session: they belong to the store
// host and survive a re-login.
export function sessionStarted(state: ShellState, session: Session, relogin: boolean): Partial<ShellState> {
  const closed: DialogId[] = ["payment", "lineEditor", "sessionExpired"];
  return {
    session,
    // A re-login is the same cashier; a new sign-in or a restore learns its owner again.
    owner: relogin ? state.owner : "",
    generation: state.generation + 1,
    config: null,
    configLoading: true,
    dialogs: state.dialogs.filter((d) => !closed.includes(d)),
    heldOrderId: null,
    // One store's methods never show under another's.
    paymentMethods: initialPaymentMethods,
    ...(relogin ? {} : { warehouseId: "", billerId: "" }),
  };
}

// With no store host there is nothing to restore: no cart, no customer.
export function loggedOut(state: ShellState): Partial<ShellState> {
  return {
    session: null,
    owner: "",
    cart: [],
    customer: null,
    customerRestored: false,
    generation: state.generation + 1,
    config: null,
    configLoading: false,
    register: null,
    sideLayer: null,
    // An update on offer outlives the session.
    dialogs: state.dialogs.filter((d) => d === "updateAvailable"),
    heldOrderId: null,
    intentQuestion: null,
    paymentMethods: initialPaymentMethods,
  };
}

export function withDialog(state: ShellState, id: DialogId, open: boolean): Partial<ShellState> {
  const has = state.dialogs.includes(id);
  if (has === open) return {};
  return { dialogs: open ? [...state.dialogs, id] : state.dialogs.filter((d) => d !== id) };
}

export interface ShellActions {
  showNotice(message: string): void;
  start(): () => void;
  setSession(session: Session, relogin?: boolean): void;
  relogin(password: string): Promise<void>;
  logout(): Promise<void>;
  refreshRegister(): Promise<void>;
  /** After the register was opened elsewhere: reread it, close the gate. */
  registerOpened(): Promise<void>;
  toggleSideLayer(layer: SideLayer): Promise<void>;
  /** Opens a layer, or reopens (reloads) it when it is open. */
  openSideLayer(layer: SideLayer): Promise<void>;
  /** Shows a layer without preparing the window or running its opening action (the sizing rule still widens). */
  revealSideLayer(layer: SideLayer): void;
  closeSideLayers(): void;
  focusProductSearch(): void;
  toggleFullScreen(): Promise<void>;
  setThemeMode(mode: ThemeMode): void;
  openDialog(id: DialogId): void;
  closeDialog(id: DialogId): void;
  /** The session was refused: the overlay asks for the password again. */
  sessionExpired(): void;
  /** Asks for an update; a manual check reports "none" and failures. */
  runUpdateCheck(manual: boolean): Promise<void>;
  startUpdateInstall(): Promise<void>;
  /** "Nanti": the offer is dropped until the next check. */
  dismissUpdate(): void;
  /** Whose money calls these are: the store host and the store's name for the signed-in user ("" when signed out or not yet known). */
  intentOwner(): string;
  /** The kept cart: a sale writes it with its intent (a cart being sent is on disk first). */
  readonly cartWrite: CartWrite;
  /**
   * A stored sale or hold takes its lines off the cart of the store host
   * that sent it (`leave` gives what stays of a cart), written at once
   * together with the end of the intent; the customer goes back to the
   * default unless kept, the open-order link stays unless dropped. The
   * counter's cart when that host is signed in now, else its kept cart on
   * disk (a late answer after a logout or a change of host). Fails when
   * that write fails (the intent then stays).
   */
  settleCartLines(intent: Intent, leave: (cart: CartLine[]) => CartLine[], options?: SettleOptions): Promise<void>;
  /**
   * A sale kept on this computer: `write` stores it with what stays of the
   * cart (`leave`: the next customer's lines) first; only then do the sold
   * lines leave the counter. Fails, changing nothing, when the write fails.
   */
  cartKept(
    leave: (cart: CartLine[]) => CartLine[],
    write: (host: string, cart: CartLine[], customer: Customer | null) => Promise<void>,
  ): Promise<void>;
  askAboutIntent(question: IntentQuestion): void;
  /** Names this opening of a dialog (what its money call acts on); "" when it is not open. */
  dialogOpening(id: DialogId): string;
  /** Closes the question, running the chosen answer. */
  answerIntentQuestion(answer: "resend" | "check" | "goOn" | "cancel"): void;
  // ---- transitions of the shared state: an area changes it only through these ----
  /** The cart's lines changed at the counter. */
  cartChanged(lines: CartLine[]): void;
  /** The cart was cleared: no lines, no held order behind it. */
  cartEmptied(): void;
  /** The sale's customer, or none. */
  customerChosen(customer: Customer | null): void;
  /** The working warehouse and biller. */
  placeChosen(choice: { warehouseId: string; billerId: string }): void;
  /** A held order fills the cart: its lines, customer, warehouse and biller. */
  orderResumed(order: { orderId: string; lines: CartLine[]; customer: Customer; warehouseId: string; billerId: string }): void;
  /** A held order was deleted at the store; a cart resumed from it is no longer linked to it. */
  heldOrderDeleted(orderId: string): void;
  /** A sale kept on this computer and refused later comes back into the (empty) cart as a new sale. */
  unsentSaleReloaded(lines: CartLine[]): void;
  /** A store call found no store: the badge turns offline until the next check answers. */
  storeUnreachable(): void;
  /** The connectivity probe of `session` answered; a probe of an earlier session is not heard. */
  connectionChecked(session: Session, connection: ConnectionState): void;
  /** The register's summary as the store gave it last. */
  registerChanged(summary: RegisterSummary): void;
  /** The summary read again after an earlier open or close: the gate follows whether a register is open. */
  registerFollowed(summary: RegisterSummary): void;
  /** The register was closed: the gate asks to open the next one. */
  registerClosed(): void;
  /** Registers commands by name; the returned function takes them back. */
  registerCommands(commands: CommandMap): () => void;
  run(command: CommandName, arg?: string | number): boolean;
}

export interface SettleOptions {
  keepCustomer?: boolean;
  /** The open-order link is dropped (a sale that retires it completed). */
  dropOrderLink?: boolean;
}

export interface Shell {
  store: StoreApi<ShellState>;
  notice: StoreApi<{ text: string }>;
  actions: ShellActions;
  /** The product search field, when the cashier screen shows one. */
  productSearch: { current: HTMLInputElement | null };
  /** The money calls' intents. */
  intents: Intents;
  /** What the areas tell the key table, each fact read from its one owner's state. */
  keys: KeySources;
}

export function createShell(options: { ledger?: IntentLedger } = {}): Shell {
  const store = createStore<ShellState>()(() => initialShellState());
  const notice = createStore<{ text: string }>()(() => ({ text: "" }));
  const productSearch: { current: HTMLInputElement | null } = { current: null };
  const ledger = options.ledger ?? intentLedger;
  const intents = createIntents(ledger);
  const keySources = createKeySources();
  const get = store.getState;
  const set = store.setState;
  let noticeTimer: ReturnType<typeof setTimeout> | undefined;
  const current = (run: number) => get().generation === run;
  // When each open dialog was opened: a money call made from it acts on that opening.
  const openings = new Map<DialogId, string>();
  let openingCount = 0;
  store.subscribe((now, before) => {
    if (now.dialogs === before.dialogs) return;
    for (const id of now.dialogs) if (!openings.has(id)) openings.set(id, `${id}@${Date.now()}-${++openingCount}`);
    for (const id of [...openings.keys()]) if (!now.dialogs.includes(id)) openings.delete(id);
  });

  const showNotice = (message: string) => {
    clearTimeout(noticeTimer);
    notice.setState({ text: message });
    if (message !== "") noticeTimer = setTimeout(() => notice.setState({ text: "" }), noticeMs);
  };

  const keeping = keepCart(store, showNotice);

  // The cashier whose configuration and money calls these are: the one who signed in last.
  const cashierName = (config: PosConfig | null) =>
    (readLocal(keys.username) ?? "").trim() || text(config?.user?.username) || text(config?.user?.email);

  // The saved choices of the cashier who signed in last, read beside the
  // configuration at a start; taken when the configuration names that cashier.
  let prefsAhead: { scope: string; read: ReturnType<typeof readPreferences> } | null = null;

  /** A configuration at hand (the store's, or the last one kept here): choices, default customer, methods. */
  const applyConfiguration = async (session: Session, run: number, relogin: boolean, loaded: PosConfig) => {
    // After a re-login the choices stay as they were, unless they never ran
    // (the start-up load had failed): then they run now.
    const choose = !relogin || (get().warehouseId === "" && get().billerId === "");
    if (choose) {
      const username = cashierOf(loaded);
      const ahead = prefsAhead;
      prefsAhead = null;
      const saved =
        ahead?.scope === preferenceScope(session.host, username) ? ahead.read : readPreferences(session.host, username);
      const chosen = chooseWarehouseAndBiller(loaded, await saved);
      if (!current(run)) return false;
      set(chosen);
      writePreferences(session.host, username, chosen).catch(() => undefined);
    }
    await keeping.restored();
    if (!current(run)) return false;
    // A re-login keeps the customer in use, even none; only when the
    // choices never ran in this session does an empty one get the default.
    if (!get().customerRestored && (!relogin || (choose && get().customer === null))) {
      const fallback = applyDefaultCustomer(loaded);
      if (fallback) set({ customer: fallback });
    }
    set({ config: loaded });
    return true;
  };

  /** The configuration and methods last kept here for this host and cashier, if any. */
  const keptConfiguration = async (session: Session) => {
    // At a start this takes the read begun before the first screen (readAheadForStart).
    const kept = await readConfigCache(session.host, cashierName(null)).catch(() => null);
    if (kept === null || !isRecord(kept.config)) return null;
    const methods = Array.isArray(kept.methods) ? (kept.methods as PaymentMethodOption[]) : [];
    return { config: kept.config as PosConfig, methods };
  };

  const applyKept = async (
    session: Session,
    run: number,
    relogin: boolean,
    kept: { config: PosConfig; methods: PaymentMethodOption[] },
  ) => {
    void ownerFromKept(run, kept.config);
    if (!(await applyConfiguration(session, run, relogin, kept.config))) return false;
    if (kept.methods.length > 0) set({ paymentMethods: kept.methods });
    return true;
  };

  const loadConfiguration = async (session: Session, run: number, relogin: boolean) => {
    let answered = false;
    askingConfig = true;
    const fetching = apiGetPosConfig(session).finally(() => {
      answered = true;
      askingConfig = false;
    });
    fetching.catch(() => undefined);
    // At a start, the configuration kept for this host and cashier opens the
    // counter while the store answers (a refresh and a round trip); the
    // store's answer then takes over, its lists checked against the choices.
    let shown = false;
    if (!relogin) {
      prefsAhead = {
        scope: preferenceScope(session.host, cashierName(null)),
        read: readPreferences(session.host, cashierName(null)),
      };
      const kept = await keptConfiguration(session);
      if (kept && !answered && current(run) && get().config === null && (await applyKept(session, run, false, kept))) {
        shown = true;
        set({ configLoading: false });
      }
    }
    try {
      const loaded = await fetching;
      if (!current(run)) return;
      learnOwner(session, run, loaded);
      if (shown) {
        const { warehouseId, billerId } = get();
        set({ ...chooseWarehouseAndBiller(loaded, { warehouseId, billerId }), config: loaded });
      } else if (!(await applyConfiguration(session, run, relogin, loaded))) {
        return;
      }
      const keep = (methods: PaymentMethodOption[] | null) =>
        writeConfigCache(session.host, cashierName(loaded), loaded, methods).catch(() => undefined);
      apiGetPaymentMethods(session).then(
        (methods) => {
          if (current(run) && methods.length > 0) set({ paymentMethods: methods });
          void keep(methods.length > 0 ? methods : null);
        },
        () => void keep(null),
      );
    } catch (failure) {
      if (!current(run)) return;
      // Without the store, the last configuration of this host and cashier lets the counter sell offline.
      if (isUnreachable(failure)) {
        if (shown) {
          set({ connection: "offline" });
          return;
        }
        const kept = await keptConfiguration(session);
        if (kept && current(run)) {
          set({ connection: "offline" });
          if (await applyKept(session, run, relogin, kept)) return;
        }
      }
      if (current(run)) showNotice(failureTextOr(failure, "Gagal memuat konfigurasi POS."));
    } finally {
      // Unused, it would be stale by the next load.
      prefsAhead = null;
      if (current(run)) set({ configLoading: false });
    }
  };

  /**
   * The store named the user of this session: that name owns its money
   * calls, and is kept beside the session for the next start. Intents and
   * offline sales kept under the name typed at sign-in move to it once.
   */
  // A configuration request is on its way (the load's, or one for the owner alone).
  let askingConfig = false;
  // The owner record read at this session's start: null when this computer never kept one (an older version's).
  let ownerRecord: Promise<string | null> = Promise.resolve("");

  /** A kept configuration names the owner only where no record was ever kept (a sign-in in progress clears it). */
  const ownerFromKept = async (run: number, config: PosConfig) => {
    const record = await ownerRecord;
    const owner = cashierOf(config);
    if (record === null && owner !== "" && current(run) && get().owner === "") set({ owner });
  };

  /** The store names the user when it answers again: a session started without the store learns its owner then. */
  const learnOwnerOnline = (session: Session, run: number) => {
    if (get().owner !== "" || !current(run) || askingConfig) return;
    askingConfig = true;
    apiGetPosConfig(session)
      .then(
        (config) => learnOwner(session, run, config),
        () => undefined,
      )
      .finally(() => {
        askingConfig = false;
      });
  };

  const learnOwner = (session: Session, run: number, config: PosConfig) => {
    const owner = cashierOf(config);
    if (owner === "" || !current(run)) return;
    const typed = cashierOf({ user: { username: readLocal(keys.username) ?? "" } });
    const moved =
      typed !== "" && typed !== owner
        ? ledger.reown(intentOwner(session.host, typed), intentOwner(session.host, owner)).catch(() => undefined)
        : Promise.resolve();
    void moved.then(() => {
      if (current(run)) set({ owner });
    });
    writeSessionOwner(session.host, owner).catch(() => undefined);
  };

  const refreshRegister = async () => {
    const { session, generation: run } = get();
    if (!session) return;
    try {
      const summary = await apiGetRegisterSummary(session);
      if (!current(run)) return;
      set((s) => ({ register: summary, ...withDialog(s, "registerGate", summary.has_open_register !== true) }));
    } catch (failure) {
      if (current(run)) showNotice(failureTextOr(failure, "Gagal memeriksa register kasir."));
    }
  };

  const setSession = (session: Session, relogin = false) => {
    const previousHost = get().session?.host ?? "";
    set((s) => sessionStarted(s, session, relogin));
    const run = get().generation;
    if (session.host !== previousHost) keeping.hostChanged(session.host);
    // Until the store names the user, the owner kept beside this session is the one.
    ownerRecord = relogin ? Promise.resolve("") : readSessionOwner(session.host).catch(() => "");
    void ownerRecord.then((owner) => {
      if (current(run) && get().owner === "" && owner !== null && owner !== "") set({ owner });
    });
    void runUpdateCheck(false);
    void loadConfiguration(session, run, relogin);
    void refreshRegister();
  };

  const runUpdateCheck = async (manual: boolean) => {
    set({ updateChecking: true });
    try {
      const offer = await checkForUpdate(manual);
      set((s) => ({ update: offer, ...withDialog(s, "updateAvailable", offer !== null) }));
      if (manual && offer === null) showNotice("Sarivo POS Desktop sudah versi terbaru.");
    } catch (failure) {
      if (manual) {
        const detail = failureTextOr(failure, "");
        showNotice(detail ? `Gagal memeriksa update: ${detail}` : "Gagal memeriksa update.");
      }
    } finally {
      set({ updateChecking: false });
    }
  };

  // A dialog in front owns the focus: the search behind it never takes it (a
  // late catalog or configuration step would pull keys typed into the dialog
  // into the search).
  const focusProductSearch = () =>
    setTimeout(() => {
      if (get().dialogs.length === 0) productSearch.current?.focus();
    }, 0);

  const showLayer = async (layer: SideLayer) => {
    try {
      await prepareWideWindow();
    } catch (failure) {
      showNotice(`Gagal menyiapkan jendela: ${failureTextOr(failure, "")}`);
      return;
    }
    set((s) => ({ sideLayer: layer, layerOpening: s.layerOpening + 1 }));
  };

  const closeSideLayers = () => {
    const layer = get().sideLayer;
    set({ sideLayer: null });
    if (layer === "catalog") focusProductSearch();
  };

  const actions: ShellActions = {
    showNotice,
    start() {
      // The database opens while the secret store is asked (a start from main.tsx read ahead already).
      openLocalStore();
      platform()
        .window?.setFullScreen(false)
        .catch(() => undefined);
      void runUpdateCheck(false);
      platform()
        .appVersion()
        .then(
          (appVersion) => set({ appVersion }),
          () => undefined,
        );
      let live = true;
      void restoreSession().then((restored) => {
        if (!live) return;
        set({ restored: true });
        if (restored) setSession(restored, false);
      });
      return () => {
        live = false;
        void keeping.saveNow();
        clearTimeout(noticeTimer);
      };
    },
    setSession,
    async relogin(password) {
      const { session, config } = get();
      if (!session) return;
      const username = (readLocal(keys.username) ?? "").trim() || text(config?.user?.username).trim();
      if (username === "") throw new Error("Username tidak ditemukan. Silakan keluar dan login kembali.");
      const renewed = await signIn(session.host, username, password);
      setSession(renewed, true);
      showNotice("Sesi berhasil dipulihkan. Cart tetap tersimpan.");
    },
    async logout() {
      try {
        await clearSession();
      } catch (failure) {
        const detail = failureTextOr(failure, "");
        showNotice(detail ? `Gagal menghapus sesi aman: ${detail}` : "Gagal menghapus sesi aman.");
        return;
      }
      keeping.stop();
      set(loggedOut);
    },
    refreshRegister,
    async registerOpened() {
      const { session, generation: run } = get();
      if (!session) return;
      const summary = await apiGetRegisterSummary(session);
      if (!current(run)) return;
      set((s) => ({ register: summary, ...withDialog(s, "registerGate", false) }));
      showNotice("Register kasir berhasil dibuka.");
      focusProductSearch();
    },
    async toggleSideLayer(layer) {
      if (get().sideLayer === layer) {
        closeSideLayers();
        return;
      }
      await showLayer(layer);
    },
    openSideLayer: showLayer,
    revealSideLayer: (layer) => set({ sideLayer: layer }),
    closeSideLayers,
    focusProductSearch,
    async toggleFullScreen() {
      const next = !get().fullScreen;
      const window = platform().window;
      if (window) {
        try {
          await window.setFullScreen(next);
        } catch (failure) {
          showNotice(failureTextOr(failure, "Gagal mengubah mode layar."));
          return;
        }
      }
      set({ fullScreen: next });
    },
    setThemeMode(mode) {
      writeLocal(keys.theme, mode);
      set({ themeMode: mode });
    },
    openDialog: (id) => set((s) => withDialog(s, id, true)),
    closeDialog: (id) => set((s) => withDialog(s, id, false)),
    sessionExpired() {
      if (get().session) actions.openDialog("sessionExpired");
    },
    runUpdateCheck,
    async startUpdateInstall() {
      set({ updateInstalling: true, updateDownloaded: 0, updateTotal: null });
      try {
        await installUpdate((downloaded, total) => {
          if (total !== undefined) set({ updateTotal: total ?? null });
          set({ updateDownloaded: downloaded });
        });
      } catch (failure) {
        const detail = failureTextOr(failure, "");
        showNotice(detail ? `Pembaruan gagal: ${detail}` : "Pembaruan gagal.");
      } finally {
        set({ updateInstalling: false });
      }
    },
    dismissUpdate: () => set((s) => ({ update: null, ...withDialog(s, "updateAvailable", false) })),
    cartWrite: { take: () => keeping.takeCart(), putBack: (cart) => keeping.putBack(cart) },
    intentOwner() {
      const { session, owner } = get();
      return session === null || owner === "" ? "" : intentOwner(session.host, owner);
    },
    async settleCartLines(intent, leave, options = {}) {
      // A cart still being brought back (a sign-in just now) is settled once it is back, never over it.
      await keeping.restored();
      const host = ownerHost(intent.owner);
      const session = get().session;
      const config = get().config;
      if (session === null || scopeHost(session.host) !== host) {
        // The host that sent it is not at the counter now: its kept cart on disk is settled.
        await keeping.saveNow();
        const kept = await readKeptCart(host);
        const customer = options.keepCustomer ? kept.customer : null;
        await ledger.finishSale(host, leave(kept.cart as CartLine[]), customer, intent);
        return;
      }
      const customer = options.keepCustomer ? get().customer : config ? applyDefaultCustomer(config) : null;
      // A product scanned while the store answered is the next sale's and stays.
      const kept = leave(get().cart);
      set((s) => ({ customer, cart: kept, heldOrderId: options.dropOrderLink ? null : s.heldOrderId }));
      // That cart is written right here, with the intent's end; what is
      // scanned from now on is saved after it.
      keeping.takeOver();
      await ledger.finishSale(session.host, kept, customer, intent);
    },
    async cartKept(leave, write) {
      const host = get().session?.host ?? "";
      const config = get().config;
      const customer = config ? applyDefaultCustomer(config) : null;
      keeping.takeOver();
      try {
        await write(host, leave(get().cart), customer);
      } catch (failure) {
        // What was not written meanwhile is written again.
        keeping.giveBack();
        throw failure;
      }
      // A product scanned while the sale was written stays, for the next sale.
      set((s) => ({ customer, cart: leave(s.cart), heldOrderId: null }));
    },
    dialogOpening: (id) => openings.get(id) ?? "",
    askAboutIntent(question) {
      set((s) => ({ intentQuestion: question, ...withDialog(s, "intentUnknown", true) }));
    },
    answerIntentQuestion(answer) {
      const question = get().intentQuestion;
      set((s) => ({ intentQuestion: null, ...withDialog(s, "intentUnknown", false) }));
      if (!question) return;
      if (answer === "resend") question.resend?.();
      else if (answer === "goOn") question.goOn();
      else if (answer === "check") question.check?.run();
      else question.cancel?.();
    },
    cartChanged: (lines) => set({ cart: lines }),
    cartEmptied: () => set({ cart: [], heldOrderId: null }),
    customerChosen: (customer) => set({ customer }),
    placeChosen: ({ warehouseId, billerId }) => set({ warehouseId, billerId }),
    orderResumed: ({ orderId, lines, customer, warehouseId, billerId }) =>
      set((s) => ({
        cart: lines,
        heldOrderId: orderId,
        warehouseId: warehouseId || s.warehouseId,
        billerId: billerId || s.billerId,
        customer,
      })),
    heldOrderDeleted(orderId) {
      if (get().heldOrderId === orderId) set({ heldOrderId: null });
    },
    unsentSaleReloaded: (lines) => set({ cart: lines, heldOrderId: null }),
    storeUnreachable() {
      if (get().session !== null) set({ connection: "offline" });
    },
    connectionChecked(session, connection) {
      if (get().session !== session) return;
      set({ connection });
      if (connection === "online") learnOwnerOnline(session, get().generation);
    },
    registerChanged: (summary) => set({ register: summary }),
    registerFollowed: (summary) =>
      set((s) => ({ register: summary, ...withDialog(s, "registerGate", summary.has_open_register !== true) })),
    registerClosed: () => set((s) => ({ register: null, ...withDialog(s, "registerGate", true) })),
    registerCommands(commands) {
      set((s) => ({ commands: { ...s.commands, ...commands } }));
      // Only the very handlers registered here are taken back.
      return () =>
        set((s) => ({
          commands: Object.fromEntries(
            Object.entries(s.commands).filter(([name, command]) => commands[name as CommandName] !== command),
          ),
        }));
    },
    run(command, arg) {
      const handler = get().commands[command];
      if (!handler) return false;
      handler(arg);
      return true;
    },
  };
  return { store, notice, actions, productSearch, intents, keys: keySources };
}

/** The shell's own commands: the ones that need no screen of an area. */
export function shellCommands(shell: Shell): CommandMap {
  const { actions } = shell;
  const layer = (arg?: string | number) => {
    const name = String(arg) as SideLayer;
    if (sideLayers.includes(name)) void actions.toggleSideLayer(name);
  };
  return {
    "layers.close": () => actions.closeSideLayers(),
    "layer.toggle": layer,
    "register.layer": () => void actions.openSideLayer("register"),
    "search.focus": () => actions.focusProductSearch(),
    "fullscreen.toggle": () => void actions.toggleFullScreen(),
    "intentUnknown.close": () => actions.answerIntentQuestion("cancel"),
    // A focused answer is pressed, but "go on" only by a click: Enter takes the safe default instead.
    "intentUnknown.enter": () => {
      const question = shell.store.getState().intentQuestion;
      if (!question) return;
      const focused = document.activeElement;
      const answer = focused instanceof HTMLElement ? focused.dataset.intentAnswer : undefined;
      if (answer === "resend" || answer === "check" || answer === "cancel") actions.answerIntentQuestion(answer);
      else actions.answerIntentQuestion(defaultIntentAnswer(question));
    },
    "logout.ask": () => actions.openDialog("logoutConfirm"),
    "logout.cancel": () => actions.closeDialog("logoutConfirm"),
    logout: () => void actions.logout(),
    // Escape presses the header close of the dialog in front, and the
    // backdrop closes its dialog: the dialog's own close command when it has
    // one. Neither closes a busy dialog.
    "dialog.close": (arg) => {
      const id = String(arg) as DialogId;
      if (dialogBusy(id, shell.keys.state().busy)) return;
      if (!actions.run(`${id}.close`)) actions.closeDialog(id);
    },
    // A key the table handles by doing nothing.
    ignore: () => undefined,
    // Enter on a focused button: that button's own action (a disabled one does nothing).
    "button.press": () => {
      const focused = document.activeElement;
      if (focused instanceof HTMLElement) focused.click();
    },
  };
}

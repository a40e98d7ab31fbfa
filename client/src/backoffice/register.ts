// The register layer and the close at run time, with their display rules.
// The server computes every figure; the client shows them, sends the counts
// and prints the summary.
import { createStore, type StoreApi } from "zustand/vanilla";
import {
  apiAddRegisterCash,
  apiOpenRegister,
  apiCloseRegister,
  apiGetRegisterCashHistory,
  apiGetRegisterPaymentHistory,
  apiGetRegisterPaymentMethods,
  apiGetRegisterSummary,
  apiGetRegisterTransactions,
  type RegisterCloseCount,
} from "../core/api/register";
import { intentFailureText, type IntentResult } from "../core/intents";
import type { Id } from "../core/types";
import { failureTextOr } from "../core/failure";
import { formatDateTime } from "../core/format";
import type { RegisterSummary } from "../core/types";
import { memberAt as at, num, text } from "../core/wire";
import { outboxUnreadText, unsentRegisterText } from "../core/outbox";
import { storedPaper } from "../receipts/layout";
import { offlineOf } from "../sales/offline";
import { printingOf, printRegisterSummary } from "../receipts/printing";
import { answersThis, beforeAbandoning, sendMoneyCall, withSession, type EarlierCall } from "../shell/moneyCalls";
import type { Shell } from "../shell/shellStore";
import { busyMark } from "../shell/busyMark";
import { perShell } from "../shell/perShell";

type Row = Record<string, unknown>;

const kindLabels: Record<string, string> = {
  stock: "Produk Stok",
  tarik_tunai: "Tarik Tunai",
  transfer_tunai: "Transfer Tunai",
  topup: "Top Up",
  tambah_stok_apk: "Top Up",
  digital: "Produk Digital",
  produk_digital: "Produk Digital",
  semi_digital: "Semi Digital",
};

export function kindLabel(kind: unknown): string {
  const k = text(kind);
  if (k === "") return "-";
  return kindLabels[k] ?? k.replace(/_/g, " ");
}

/** Methods that moved money this shift: some activity, or a paid amount other than 0. */
export function keptMethods(rows: readonly Row[]): Row[] {
  return rows.filter((r) => num(r.activity_count) > 0 || num(r.paid) !== 0);
}

/** The cash method's code: the first kept method coded (else named) "cash" or "tunai". */
export function cashMethodCode(rows: readonly Row[]): string {
  const found = rows.find((r) => ["cash", "tunai"].includes((text(r.code) || text(r.name)).trim().toLowerCase()));
  return found ? text(found.code) : "";
}

const grouped = new Intl.NumberFormat("id-ID", { maximumFractionDigits: 0 });
const quantities = new Intl.NumberFormat("id-ID", { maximumFractionDigits: 2 });

/** "Rp" and the grouped amount; a negative one as "- Rp" and its absolute value. */
export function registerAmount(value: unknown): string {
  const n = Math.round(num(value)) || 0; // no "-0"
  return n < 0 ? `- Rp${grouped.format(-n)}` : `Rp${grouped.format(n)}`;
}

export function quantityText(value: unknown): string {
  return quantities.format(num(value));
}

export function dateTimeText(value: unknown): string {
  const raw = text(value);
  // One reading of the store's date-times: a text that is not one ("0") stays as it is.
  return raw === "" ? "-" : formatDateTime(raw);
}

export const expectedCash = (summary: RegisterSummary | null) => num(at(summary, "cash_calc/expected_total_cash"));

/** A counted value: what reads as a number, else 0. */
export function counted(typed: string): number {
  const n = Number(typed);
  return typed.trim() !== "" && Number.isFinite(n) ? n : 0;
}

/** The text of a register call that did not go through. */
export function registerFailureText(result: IntentResult, fallback: string): string {
  return intentFailureText(result, fallback);
}

export interface RegisterState {
  loading: boolean;
  methods: Row[];
  cashHistory: Row[];
  transactions: Row[];
  histories: Readonly<Record<string, Row[]>>;
  historyErrors: Readonly<Record<string, string>>;
  expanded: readonly string[];
  historyLoading: string | null;
  busy: boolean;
  addAmount: string;
  addNote: string;
  closeCash: string;
  closeTransfer: string;
  closeCard: string;
  closeNote: string;
  /** The gate's opening cash (digits) and note, and the failure of its last open. */
  gateCash: string;
  gateNote: string;
  gateError: string;
}

export interface RegisterArea {
  store: StoreApi<RegisterState>;
  load(): Promise<void>;
  toggleMethod(code: string): Promise<void>;
  /** "Buka Kasir": the failure's text, or "" when the register is open (or the outcome is being asked about). */
  openRegister(amount: number, note: string): Promise<string>;
  addCash(): Promise<void>;
  /** Closes "Tambah Uang", asking first about an addition whose outcome is not known. */
  closeAddCash(): void;
  prepareClose(): void;
  close(): Promise<void>;
  /** Closes "Tutup Kasir", asking first about a close whose outcome is not known. */
  cancelClose(): void;
  /** Any field but the busy mark, which only the register's own calls write. */
  set(change: Partial<Omit<RegisterState, "busy" | "gateError">>): void;
  /** "Buka Kasir" with the gate's amount and note; a failure is shown in the gate. */
  openFromGate(): Promise<void>;
  dispose(): void;
}

export const registerAreaOf = perShell(createRegisterArea);

export function createRegisterArea(shell: Shell): RegisterArea {
  const { actions } = shell;
  const store = createStore<RegisterState>()(() => ({
    loading: false,
    methods: [],
    cashHistory: [],
    transactions: [],
    histories: {},
    historyErrors: {},
    expanded: [],
    historyLoading: null,
    busy: false,
    addAmount: "",
    addNote: "",
    closeCash: "",
    closeTransfer: "",
    closeCard: "",
    closeNote: "",
    gateCash: "",
    gateNote: "",
    gateError: "",
  }));
  const get = store.getState;
  const set = store.setState;
  const markBusy = busyMark(store, "busy");
  const releaseKeys = shell.keys.register({ busy: { registerAction: () => get().busy }, subscribe: store.subscribe });
  // Each showing of the gate starts from an empty form.
  const unsubscribeGate = shell.store.subscribe((now, before) => {
    if (now.dialogs.includes("registerGate") && !before.dialogs.includes("registerGate"))
      set({ gateCash: "", gateNote: "", gateError: "" });
  });
  const session = () => shell.store.getState().session;

  const loadHistory = async (code: string) => {
    const current = session();
    if (!current) return;
    set((s) => ({ historyLoading: code, historyErrors: { ...s.historyErrors, [code]: "" } }));
    try {
      const rows = (await apiGetRegisterPaymentHistory(current, code)) as Row[];
      set((s) => ({ histories: { ...s.histories, [code]: rows } }));
    } catch (failure) {
      set((s) => ({ historyErrors: { ...s.historyErrors, [code]: failureTextOr(failure, "Gagal memuat histori pembayaran.") } }));
    } finally {
      if (get().historyLoading === code) set({ historyLoading: null });
    }
  };

  // The summary is reread after a money call; its failure is the read's, not the call's.
  const rereadSummary = async () => {
    const current = session();
    if (!current) return;
    try {
      actions.registerChanged(await apiGetRegisterSummary(current));
    } catch {
      // The layer shows the last summary; the next opening reads it again.
    }
  };

  const registerCheck = { label: "Periksa ringkasan kasir", run: () => void actions.openSideLayer("register") };
  const failedEarlier = (fallback: string) => (result: IntentResult) => {
    if (result.status !== "success" && result.status !== "busy") actions.showNotice(registerFailureText(result, fallback));
  };
  /**
   * An earlier open or close sent again answers for itself: what it did is
   * said, then the gate follows the store's register (read again), never
   * the operation at hand. Whether a register is open now, null when unread.
   */
  const followStore = async (said: string, open: string, closed: string): Promise<boolean | null> => {
    const current = session();
    if (!current) {
      actions.showNotice(said);
      return null;
    }
    try {
      const summary = await apiGetRegisterSummary(current);
      const isOpen = summary.has_open_register === true;
      actions.registerFollowed(summary);
      actions.showNotice(`${said} ${isOpen ? open : closed}`);
      return isOpen;
    } catch (failure) {
      actions.showNotice(`${said} Status kasir gagal dibaca (${failureTextOr(failure, "koneksi gagal")}); periksa status kasir.`);
      return null;
    }
  };
  const earlierAddCash = async (result: IntentResult) => {
    if (result.status !== "success") return failedEarlier("Gagal menambah uang kasir.")(result);
    actions.showNotice(`Tambah uang kasir sebelumnya (${registerAmount(num(at(result.intent.request, "amount")))}) tersimpan.`);
    await rereadSummary();
  };
  const earlierOpen = async (result: IntentResult): Promise<string> => {
    if (result.status !== "success") {
      failedEarlier("Gagal membuka kasir.")(result);
      return result.status === "busy" ? "" : registerFailureText(result, "Gagal membuka kasir.");
    }
    const said = `Pembukaan kasir sebelumnya (saldo awal ${registerAmount(num(at(result.intent.request, "amount")))}) tersimpan.`;
    const isOpen = await followStore(said, "Kasir sudah terbuka.", "Belum ada kasir yang terbuka: buka kasir sekali lagi.");
    if (isOpen === true) actions.focusProductSearch();
    return isOpen === false ? "Belum ada kasir yang terbuka: buka kasir sekali lagi." : "";
  };
  const earlierClose = async (result: IntentResult) => {
    if (result.status !== "success") return failedEarlier("Gagal menutup kasir.")(result);
    const said = `Penutupan kasir sebelumnya (tunai ${registerAmount(num(at(result.intent.request, "count/cash")))}) tersimpan.`;
    const isOpen = await followStore(
      said,
      "Kasir saat ini masih terbuka: hitung lalu tutup kasir sekali lagi.",
      "Kasir sudah tertutup.",
    );
    if (isOpen === false) actions.closeDialog("closeRegister");
  };
  // The register is open at the store; a failed reread leaves the gate to the next check.
  const registerOpened = async () => {
    try {
      await actions.registerOpened();
    } catch {
      actions.closeDialog("registerGate");
      actions.showNotice("Register kasir berhasil dibuka.");
    }
  };
  const openCall = (): EarlierCall => ({
    kind: "register-open",
    send: (request, key) =>
      withSession(shell, (s) => {
        const r = request as { amount: number; note: string };
        return apiOpenRegister(s, r.amount, r.note, key);
      }),
    describe: (stored) => `Buka kasir, saldo awal ${registerAmount(num(at(stored.request, "amount")))}`,
    check: { label: "Periksa status kasir", run: () => void actions.refreshRegister() },
    done: async (result) => void (await earlierOpen(result)),
  });
  const addCashCall = (): EarlierCall => ({
    kind: "register-add-cash",
    send: (request, key) =>
      withSession(shell, (s) => {
        const r = request as { amount: number; note: string };
        return apiAddRegisterCash(s, r.amount, r.note, key);
      }),
    describe: (stored) => `Tambah uang kasir ${registerAmount(num(at(stored.request, "amount")))}`,
    check: registerCheck,
    done: earlierAddCash,
  });
  const closeCall = (): EarlierCall => ({
    kind: "register-close",
    send: (request, key) =>
      withSession(shell, (s) => {
        const r = request as { count: RegisterCloseCount; userId: Id | null };
        return apiCloseRegister(s, r.count, r.userId, key);
      }),
    describe: (stored) => `Tutup kasir, tunai ${registerAmount(num(at(stored.request, "count/cash")))}`,
    check: registerCheck,
    done: earlierClose,
  });

  // The register is closed at the store: print the summary, show the gate.
  const registerClosed = async (summary: RegisterSummary, count: RegisterCloseCount) => {
    const printer = printingOf(shell).store.getState().printer;
    let printFailure: string | null = null;
    if (printer !== "") {
      try {
        await printRegisterSummary(printer, { summary, count, paper: storedPaper() });
      } catch (failure) {
        printFailure = failureTextOr(failure, "") || "Printer error";
      }
    }
    actions.closeDialog("closeRegister");
    actions.registerClosed();
    actions.showNotice(
      printFailure !== null
        ? `Kasir ditutup, tetapi cetak gagal: ${printFailure}`
        : printer !== ""
          ? "Kasir berhasil ditutup dan struk dicetak."
          : "Kasir berhasil ditutup. Printer belum dipilih sehingga struk tidak dicetak.",
    );
  };

  const area: RegisterArea = {
    store,
    async openRegister(amount, note) {
      const subject = actions.dialogOpening("registerGate");
      let failure = "";
      await markBusy(() =>
        sendMoneyCall(shell, {
          ...openCall(),
          busy: markBusy,
          subject,
          request: { amount, note },
          async done(result) {
            // Answered after another cashier took the counter: their gate follows their own register.
            if (result.status === "success" && answersThis(result, subject) && result.intent.owner !== actions.intentOwner())
              await actions.refreshRegister();
            else if (result.status === "success" && answersThis(result, subject)) await registerOpened();
            else if (result.status === "success") failure = await earlierOpen(result);
            else if (result.status !== "busy") failure = registerFailureText(result, "Gagal membuka kasir.");
          },
        }),
      );
      return failure;
    },
    async openFromGate() {
      const { gateCash, gateNote, busy } = get();
      if (busy || !session()) return;
      set({ gateError: "" });
      let failure: string;
      try {
        failure = await area.openRegister(gateCash === "" ? 0 : Number(gateCash), gateNote);
      } catch (thrown) {
        failure = failureTextOr(thrown, "Gagal membuka kasir.");
      }
      if (failure !== "") set({ gateError: failure });
      else if (!shell.store.getState().dialogs.includes("registerGate")) set({ gateCash: "", gateNote: "" });
    },
    set: (change) => set(change),
    async load() {
      const current = session();
      if (!current) return;
      set({ loading: true, histories: {}, historyErrors: {}, expanded: [] });
      try {
        const [summary, methods, cashHistory, transactions] = await Promise.all([
          apiGetRegisterSummary(current),
          apiGetRegisterPaymentMethods(current),
          apiGetRegisterCashHistory(current),
          apiGetRegisterTransactions(current),
        ]);
        actions.registerChanged(summary);
        const kept = keptMethods(methods as Row[]);
        set({ methods: kept, cashHistory: cashHistory as Row[], transactions: transactions as Row[] });
        const cash = cashMethodCode(kept);
        if (cash !== "") {
          set({ expanded: [cash] });
          void loadHistory(cash);
        }
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Gagal membaca ringkasan kasir."));
      } finally {
        set({ loading: false });
      }
    },
    async toggleMethod(code) {
      const { expanded, histories, historyLoading } = get();
      const wasExpanded = expanded.includes(code);
      set({ expanded: wasExpanded ? expanded.filter((c) => c !== code) : [...expanded, code] });
      if (!wasExpanded && histories[code] === undefined && historyLoading !== code) await loadHistory(code);
    },
    async addCash() {
      const current = session();
      const amountValue = Number(get().addAmount.replace(/\D/g, "") || "0");
      if (!(amountValue > 0)) {
        actions.showNotice("Jumlah tambah uang kasir harus lebih dari 0.");
        return;
      }
      if (!current || get().busy) return;
      const subject = actions.dialogOpening("addRegisterCash");
      await markBusy(() =>
        sendMoneyCall(shell, {
          ...addCashCall(),
          busy: markBusy,
          subject,
          request: { amount: amountValue, note: get().addNote.trim() },
          async done(result) {
            if (result.status !== "success" || !answersThis(result, subject)) return addCashCall().done(result);
            actions.closeDialog("addRegisterCash");
            set({ addAmount: "", addNote: "" });
            actions.showNotice(`Uang kasir ${registerAmount(amountValue)} berhasil ditambahkan.`);
            await rereadSummary();
          },
        }),
      );
    },
    closeAddCash() {
      if (get().busy) return;
      void beforeAbandoning(shell, "register-add-cash", addCashCall(), () => actions.closeDialog("addRegisterCash"));
    },
    prepareClose() {
      const summary = shell.store.getState().register;
      set({
        closeCash: String(Math.round(expectedCash(summary))),
        closeTransfer: String(Math.round(num(at(summary, "sales/cheque/paid")))),
        closeCard: String(Math.round(num(at(summary, "sales/cc/paid")))),
        closeNote: "",
      });
      actions.closeSideLayers();
      actions.openDialog("closeRegister");
    },
    async close() {
      const current = session();
      const summary = shell.store.getState().register;
      if (!current || !summary || get().busy) return;
      // This cashier's sales kept offline belong to this register: it closes once the
      // store holds them. Another cashier's wait for that cashier; a list that cannot be read holds the close.
      let unsent: number;
      try {
        unsent = await offlineOf(shell).ownUnsent();
      } catch {
        actions.showNotice(outboxUnreadText);
        return;
      }
      if (unsent > 0) {
        actions.showNotice(unsentRegisterText(unsent));
        return;
      }
      const { closeCash, closeTransfer, closeCard, closeNote } = get();
      const count = { cash: counted(closeCash), transfer: counted(closeTransfer), cc: counted(closeCard), note: closeNote };
      const subject = actions.dialogOpening("closeRegister");
      await markBusy(() =>
        sendMoneyCall(shell, {
          ...closeCall(),
          busy: markBusy,
          subject,
          request: { count, userId: summary.user_id ?? null },
          async done(result) {
            if (result.status !== "success" || !answersThis(result, subject)) return closeCall().done(result);
            // Answered after another cashier took the counter: their gate follows their own register.
            if (result.intent.owner !== actions.intentOwner()) return actions.refreshRegister();
            await registerClosed(summary, count);
          },
        }),
      );
    },
    cancelClose() {
      if (get().busy) return;
      void beforeAbandoning(shell, "register-close", closeCall(), () => actions.closeDialog("closeRegister"));
    },
    dispose() {
      releaseKeys();
      unsubscribeGate();
    },
  };
  return area;
}

// The register layer and the close at run time, with their display rules.
// The server computes every figure; the client shows them, sends the counts
// and prints the summary.
import { createStore, type StoreApi } from "zustand/vanilla";
import {
  apiAddRegisterCash,
  apiCloseRegister,
  apiGetRegisterCashHistory,
  apiGetRegisterPaymentHistory,
  apiGetRegisterPaymentMethods,
  apiGetRegisterSummary,
  apiGetRegisterTransactions,
  registerRefusal,
} from "../core/api/register";
import { failureTextOr } from "../core/failure";
import type { RegisterSummary } from "../core/types";
import { memberAt as at, num, text } from "../core/wire";
import { storedPaper } from "../receipts/layout";
import { printingOf, printRegisterSummary } from "../receipts/printing";
import type { Shell } from "../shell/shellStore";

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
  if (raw === "") return "-";
  const date = new Date(raw.includes("T") ? raw : raw.replace(" ", "T"));
  if (Number.isNaN(date.getTime())) return raw;
  return new Intl.DateTimeFormat("id-ID", { dateStyle: "medium", timeStyle: "short" }).format(date);
}

export const expectedCash = (summary: RegisterSummary | null) => num(at(summary, "cash_calc/expected_total_cash"));

/** A counted value: what reads as a number, else 0. */
export function counted(typed: string): number {
  const n = Number(typed);
  return typed.trim() !== "" && Number.isFinite(n) ? n : 0;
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
}

export interface RegisterArea {
  store: StoreApi<RegisterState>;
  load(): Promise<void>;
  toggleMethod(code: string): Promise<void>;
  addCash(): Promise<void>;
  prepareClose(): void;
  close(): Promise<void>;
  set(change: Partial<RegisterState>): void;
}

const areas = new WeakMap<Shell, RegisterArea>();

export function registerAreaOf(shell: Shell): RegisterArea {
  let area = areas.get(shell);
  if (!area) {
    area = createRegisterArea(shell);
    areas.set(shell, area);
  }
  return area;
}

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
  }));
  const get = store.getState;
  const set = store.setState;
  store.subscribe((now, before) => {
    if (now.busy !== before.busy) actions.setKeyState({ busy: { registerAction: now.busy } });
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

  const area: RegisterArea = {
    store,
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
        shell.store.setState({ register: summary });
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
      set({ busy: true });
      try {
        const answer = await apiAddRegisterCash(current, amountValue, get().addNote.trim());
        const refused = registerRefusal(answer, "Gagal menambah uang kasir.");
        if (refused) throw new Error(refused);
        shell.store.setState({ register: await apiGetRegisterSummary(current) });
        actions.closeDialog("addRegisterCash");
        set({ addAmount: "", addNote: "" });
        actions.showNotice(`Uang kasir ${registerAmount(amountValue)} berhasil ditambahkan.`);
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Gagal menambah uang kasir."));
      } finally {
        set({ busy: false });
      }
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
      const { closeCash, closeTransfer, closeCard, closeNote } = get();
      const count = { cash: counted(closeCash), transfer: counted(closeTransfer), cc: counted(closeCard), note: closeNote };
      set({ busy: true });
      try {
        const answer = await apiCloseRegister(current, count, summary.user_id ?? null);
        const refused = registerRefusal(answer, "Gagal menutup kasir.");
        if (refused) throw new Error(refused);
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
        shell.store.setState({ register: null });
        actions.openDialog("registerGate");
        actions.showNotice(
          printFailure !== null
            ? `Kasir ditutup, tetapi cetak gagal: ${printFailure}`
            : printer !== ""
              ? "Kasir berhasil ditutup dan struk dicetak."
              : "Kasir berhasil ditutup. Printer belum dipilih sehingga struk tidak dicetak.",
        );
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Gagal menutup kasir."));
      } finally {
        set({ busy: false });
      }
    },
  };
  return area;
}

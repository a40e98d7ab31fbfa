// Expenses at run time: the list of the working warehouse and recording one
// (only while a register is open).
import { createStore, type StoreApi } from "zustand/vanilla";
import { apiCreateExpense, apiGetExpenseFormData, apiListExpenses, type NewExpense } from "../core/api/expenses";
import { failureTextOr } from "../core/failure";
import { formatRupiah, localDate } from "../core/format";
import { intentFailureText } from "../core/intents";
import { memberAt as at, isRecord, num, text } from "../core/wire";

import { answersThis, beforeAbandoning, sendMoneyCall, withSession, type EarlierCall } from "../shell/moneyCalls";
import type { Shell } from "../shell/shellStore";
import { busyMark } from "../shell/busyMark";
import { perShell } from "../shell/perShell";

type Row = Record<string, unknown>;

export interface ExpenseForm {
  reference: string;
  date: string;
  categoryId: string;
  warehouseId: string;
  amount: string;
  paidBy: string;
  note: string;
}

export interface ExpensesState {
  search: string;
  startDate: string;
  endDate: string;
  loading: boolean;
  rows: Row[];
  total: number;
  form: ExpenseForm;
  categories: Row[];
  warehouses: Row[];
  employees: Row[];
  saving: boolean;
}

/** The wages category: its note is the employee's name. */
export const wagesCategory = "1";

/** A local date and time to the minute, as a date-time field gives it. */
export function localDateTime(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${localDate(now)}T${pad(now.getHours())}:${pad(now.getMinutes())}`;
}

export function defaultRange(today: Date): { startDate: string; endDate: string } {
  const start = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 30);
  return { startDate: localDate(start), endDate: localDate(today) };
}

const firstId = (list: Row[]) => text(list[0]?.id);

/** The form's starting values from the form data, the working warehouse and the payment methods. */
export function expenseDefaults(
  data: Row,
  workingWarehouse: string,
  methods: readonly { value: string }[],
  warehouses: Row[],
  categories: Row[],
  now: Date,
): ExpenseForm {
  return {
    reference: "",
    date: localDateTime(now),
    categoryId: firstId(categories),
    warehouseId: text(data.warehouseId) || text(data.warehouse_id) || workingWarehouse || firstId(warehouses),
    amount: "",
    paidBy: methods[0]?.value ?? "CASH",
    note: "",
  };
}

export interface Expenses {
  store: StoreApi<ExpensesState>;
  /** Any field but the saving mark, which only the save writes. */
  set(change: Partial<Omit<ExpensesState, "saving">>): void;
  dispose(): void;
  setForm(change: Partial<ExpenseForm>): void;
  load(search?: string): Promise<void>;
  start(): Promise<void>;
  save(): Promise<void>;
  close(): void;
}

export const expensesOf = perShell(createExpenses);

export function createExpenses(shell: Shell): Expenses {
  const { actions } = shell;
  const expenseCall = (): EarlierCall => ({
    kind: "expense",
    send: (request, key) => withSession(shell, (session) => apiCreateExpense(session, request as NewExpense, key)),
    describe: (stored) => `Pengeluaran ${formatRupiah(num(at(stored.request, "amount")))}`,
    check: { label: "Periksa daftar pengeluaran", run: () => void actions.openSideLayer("expenses") },
    done(result) {
      if (result.status === "success") {
        actions.showNotice(`Pengeluaran sebelumnya (${formatRupiah(num(at(result.intent.request, "amount")))}) tersimpan.`);
        if (state().sideLayer === "expenses") void area.load();
      } else if (result.status !== "busy") {
        actions.showNotice(intentFailureText(result, "Gagal menyimpan pengeluaran."));
      }
    },
  });
  const store = createStore<ExpensesState>()(() => ({
    search: "",
    ...defaultRange(new Date()),
    loading: false,
    rows: [],
    total: 0,
    form: { reference: "", date: "", categoryId: "", warehouseId: "", amount: "", paidBy: "CASH", note: "" },
    categories: [],
    warehouses: [],
    employees: [],
    saving: false,
  }));
  const get = store.getState;
  const set = store.setState;
  const markBusy = busyMark(store, "saving");
  const releaseKeys = shell.keys.register({ busy: { expenseSaving: () => get().saving }, subscribe: store.subscribe });
  const state = () => shell.store.getState();
  const list = (v: unknown): Row[] => (Array.isArray(v) ? v.filter(isRecord) : []);

  const area: Expenses = {
    store,
    set: (change) => set(change),
    setForm: (change) => set((s) => ({ form: { ...s.form, ...change } })),
    async load(search = get().search) {
      const session = state().session;
      if (!session) return;
      set({ loading: true, search });
      try {
        const { items, totalAmount } = await apiListExpenses(session, {
          warehouse: state().warehouseId,
          search,
          startDate: get().startDate,
          endDate: get().endDate,
          limit: 100,
        });
        set({ rows: items, total: totalAmount });
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Gagal memuat pengeluaran."));
      } finally {
        set({ loading: false });
      }
    },
    async start() {
      const { session, register, generation } = state();
      if (!session) return;
      if (register?.has_open_register !== true) {
        actions.openDialog("registerGate");
        actions.showNotice("Buka register kasir sebelum menambah pengeluaran.");
        return;
      }
      // An answer that comes after a logout or a new session opens nothing.
      const current = () => state().generation === generation;
      try {
        const data = await apiGetExpenseFormData(session);
        if (!current()) return;
        const { config, warehouseId, paymentMethods } = state();
        const categories = list(data.categories);
        const given = list(data.warehouses);
        const warehouses = given.length > 0 ? given : list(config?.warehouses);
        set({
          categories,
          warehouses,
          employees: list(data.pegawai),
          form: expenseDefaults(data, warehouseId, paymentMethods, warehouses, categories, new Date()),
        });
        actions.openDialog("newExpense");
      } catch (failure) {
        if (current()) actions.showNotice(failureTextOr(failure, "Gagal memuat form pengeluaran."));
      }
    },
    async save() {
      const session = state().session;
      const { form, saving } = get();
      if (!session || saving) return;
      const amount = Number(form.amount.replace(/\D/g, "") || "0");
      if (form.categoryId === "" || form.warehouseId === "" || !(amount > 0)) {
        actions.showNotice("Kategori, gudang, dan nominal pengeluaran wajib diisi.");
        return;
      }
      const expense: NewExpense = {
        categoryId: form.categoryId,
        warehouseId: form.warehouseId,
        amount,
        paidBy: form.paidBy,
        reference: form.reference,
        date: form.date,
        note: form.note,
      };
      const subject = actions.dialogOpening("newExpense");
      await markBusy(() =>
        sendMoneyCall(shell, {
          ...expenseCall(),
          busy: markBusy,
          subject,
          request: expense,
          done(result) {
            if (result.status !== "success" || !answersThis(result, subject)) return expenseCall().done(result);
            actions.closeDialog("newExpense");
            actions.showNotice("Pengeluaran berhasil disimpan.");
            if (state().sideLayer === "expenses") void area.load();
          },
        }),
      );
    },
    close() {
      if (get().saving) return;
      void beforeAbandoning(shell, "expense", expenseCall(), () => actions.closeDialog("newExpense"));
    },
    dispose: () => releaseKeys(),
  };
  return area;
}

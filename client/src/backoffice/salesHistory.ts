// Sales history and payment collection at run time: the list of the working
// warehouse, a sale's detail and proofs, reprint and sharing, and collecting
// what a sale (or, with an over-payment, several of the customer's sales)
// owes. The rules of collecting are collection.ts.
import { createStore, type StoreApi } from "zustand/vanilla";
import {
  type LaterPayment,
  apiAddSalePayment,
  apiGetInvoiceUrl,
  apiGetPaymentAttachment,
  apiGetPaymentForm,
  apiGetSaleDetail,
  apiListSales,
  apiVerifyBankMutation,
} from "../core/api/sales";
import { failureTextOr } from "../core/failure";
import { formatRupiah, localDate } from "../core/format";
import { proofFileProblem, readAttachment } from "../core/paymentChecks";
import type { Id, PaymentForm, PaymentMethodOption, SaleDetail, SaleListRow } from "../core/types";
import { isRecord, num, text } from "../core/wire";

import { intentFailureText, type IntentResult } from "../core/intents";
import { answersThis, beforeAbandoning, sendMoneyCall, withSession, type EarlierCall } from "../shell/moneyCalls";
import type { Shell } from "../shell/shellStore";
import { busyMark } from "../shell/busyMark";
import { perShell } from "../shell/perShell";
import {
  isSettled,
  matchesSearch,
  paymentProblem,
  recomputeAllocations,
  saleBalance,
  type Allocation,
  type MutationCheckState,
  type PaymentEntry,
} from "./collection";

export type { Allocation, MutationCheckState, PaymentEntry };

export const salesPageSize = 25;

function emptyMutation(): MutationCheckState {
  return {
    senderName: "",
    date: localDate(new Date()),
    token: "",
    bypass: false,
    bypassReason: "",
    checking: false,
    message: "",
  };
}

export interface SalesState {
  rows: SaleListRow[];
  search: string;
  startDate: string;
  endDate: string;
  paymentStatus: string;
  saleStatus: string;
  loading: boolean;
  page: number;
  hasMore: boolean;
  highlighted: number;
  detail: SaleDetail | null;
  detailLoading: boolean;
  proof: { title: string; image: string } | null;
  proofLoading: boolean;
  sharing: string | null;
  paymentSale: Record<string, unknown> | null;
  paymentForm: PaymentForm | null;
  paymentLoading: boolean;
  paymentSaving: boolean;
  options: PaymentMethodOption[];
  entry: PaymentEntry;
}

export interface SalesHistory {
  store: StoreApi<SalesState>;
  searchBox: { current: HTMLInputElement | null };
  /** Any field but the loading and saving marks, which only their work writes. */
  set(change: Partial<Omit<SalesState, "detailLoading" | "paymentLoading" | "paymentSaving">>): void;
  dispose(): void;
  shown(): SaleListRow[];
  load(search?: string, page?: number, append?: boolean): Promise<void>;
  openDetail(id: Id): Promise<void>;
  closeDetail(): void;
  showProof(address: string, title?: string): Promise<void>;
  share(row: Record<string, unknown>): Promise<void>;
  openPayment(row: Record<string, unknown>): Promise<void>;
  setEntry(change: Partial<PaymentEntry>): void;
  setAmount(typed: string): void;
  setMutation(change: Partial<MutationCheckState>): void;
  pickProof(file: File | null | undefined): Promise<void>;
  checkMutation(): Promise<void>;
  save(): Promise<void>;
  /** Closes the payment card, asking first about a payment whose outcome is not known. */
  closePayment(): void;
}

export const salesHistoryOf = perShell(createSalesHistory);

function paymentFailureText(result: IntentResult): string {
  return intentFailureText(result, "Gagal menyimpan pembayaran.");
}

export function createSalesHistory(shell: Shell): SalesHistory {
  const { actions } = shell;
  // A later payment as a money call, without the payment at hand.
  const paymentCall = (): EarlierCall => ({
    kind: "sale-payment",
    send: (request, key) => withSession(shell, (session) => apiAddSalePayment(session, request as LaterPayment, key)),
    describe: (stored) => {
      const payment = stored.request as Partial<LaterPayment> | null;
      return `Pembayaran ${formatRupiah(num(payment?.amount))} untuk penjualan #${text(payment?.saleId)}`;
    },
    check: { label: "Periksa daftar penjualan", run: () => void actions.openSideLayer("sales") },
    done: (result) => {
      if (result.status === "success") {
        const earlier = result.intent.request as (Partial<LaterPayment> & { saleReference?: string }) | null;
        const sale = text(earlier?.saleReference) || `penjualan #${text(earlier?.saleId)}`;
        actions.showNotice(`Pembayaran sebelumnya (${formatRupiah(num(earlier?.amount))} untuk ${sale}) tersimpan.`);
        void area.load(get().search, 1, false);
      } else if (result.status !== "busy") actions.showNotice(paymentFailureText(result));
    },
  });
  const today = new Date();
  const store = createStore<SalesState>()(() => ({
    rows: [],
    search: "",
    startDate: localDate(new Date(today.getFullYear(), today.getMonth(), today.getDate() - 3)),
    endDate: localDate(today),
    paymentStatus: "all",
    saleStatus: "all",
    loading: false,
    page: 1,
    hasMore: false,
    highlighted: 0,
    detail: null,
    detailLoading: false,
    proof: null,
    proofLoading: false,
    sharing: null,
    paymentSale: null,
    paymentForm: null,
    paymentLoading: false,
    paymentSaving: false,
    options: [{ value: "cash", label: "Cash" }],
    entry: { amount: "", method: "cash", reference: "", note: "", attachment: null, allocations: [], mutation: emptyMutation() },
  }));
  const get = store.getState;
  const set = store.setState;
  const markBusy = busyMark(store, "paymentSaving");
  // The key table keeps a loading detail and a loading or saving payment open.
  const releaseKeys = shell.keys.register({
    busy: {
      saleDetailLoading: () => get().detailLoading,
      salePaymentBusy: () => get().paymentLoading || get().paymentSaving,
    },
    subscribe: store.subscribe,
  });
  const session = () => shell.store.getState().session;
  const searchBox: { current: HTMLInputElement | null } = { current: null };
  const sale = () => get().paymentSale ?? {};

  const setEntry = (change: Partial<PaymentEntry>) => set((s) => ({ entry: { ...s.entry, ...change } }));
  const setMutation = (change: Partial<MutationCheckState>) =>
    set((s) => ({ entry: { ...s.entry, mutation: { ...s.entry.mutation, ...change } } }));

  const area: SalesHistory = {
    store,
    searchBox,
    set: (change) => set(change),
    shown: () => get().rows.filter((r) => matchesSearch(r, get().search)),
    async load(search = get().search, page = 1, append = false) {
      const current = session();
      if (!current) return;
      set({ loading: true, search });
      try {
        const { startDate, endDate, paymentStatus, saleStatus } = get();
        const rows = await apiListSales(current, {
          warehouse: shell.store.getState().warehouseId,
          search,
          page,
          perPage: salesPageSize,
          startDate,
          endDate,
          paymentStatus,
          saleStatus,
        });
        if (append) {
          const known = new Set(get().rows.map((r) => text(r.id)));
          set((s) => ({ rows: [...s.rows, ...rows.filter((r) => !known.has(text(r.id)))] }));
        } else {
          set({ rows, highlighted: 0 });
        }
        set({ page, hasMore: rows.length >= salesPageSize });
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Gagal memuat daftar penjualan."));
      } finally {
        set({ loading: false });
      }
    },
    async openDetail(id) {
      const current = session();
      if (!current) return;
      set({ detailLoading: true, detail: null });
      actions.openDialog("saleDetail");
      try {
        set({ detail: await apiGetSaleDetail(current, id) });
      } catch (failure) {
        actions.closeDialog("saleDetail");
        actions.showNotice(failureTextOr(failure, "Gagal memuat detail penjualan."));
      } finally {
        set({ detailLoading: false });
      }
    },
    closeDetail() {
      if (get().detailLoading) return;
      set({ detail: null });
      actions.closeDialog("saleDetail");
      if (shell.store.getState().sideLayer === "sales") setTimeout(() => searchBox.current?.focus(), 0);
    },
    async showProof(address, title = "Bukti pembayaran") {
      const current = session();
      if (get().proofLoading || !current) return;
      set({ proofLoading: true });
      try {
        const image = await apiGetPaymentAttachment(current, address);
        set({ proof: { title, image } });
        actions.openDialog("proofViewer");
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Gagal membuka bukti pembayaran."));
      } finally {
        set({ proofLoading: false });
      }
    },
    async share(row) {
      const current = session();
      // One share at a time.
      if (!current || get().sharing !== null) return;
      const id = text(row.id);
      set({ sharing: id });
      try {
        const answer = await apiGetInvoiceUrl(current, id);
        const url = text(answer.invoice_url).trim();
        if (url === "") throw new Error("URL invoice tidak ditemukan.");
        const title = `Invoice ${text(answer.reference_no) || text(row.reference_no)}`.trim();
        if (typeof navigator.share === "function") {
          try {
            await navigator.share({ title, text: title, url });
            return;
          } catch (failure) {
            if (failure instanceof Error && failure.name === "AbortError") return;
          }
        }
        try {
          await navigator.clipboard.writeText(url);
        } catch {
          const field = document.createElement("textarea");
          field.value = url;
          field.style.position = "fixed";
          field.style.left = "-10000px";
          document.body.append(field);
          field.select();
          document.execCommand("copy");
          field.remove();
        }
        actions.showNotice("Tautan invoice berhasil disalin.");
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Gagal membagikan invoice."));
      } finally {
        set({ sharing: null });
      }
    },
    async openPayment(row) {
      const current = session();
      if (!current) return;
      if (isSettled(row)) {
        actions.showNotice("Penjualan ini sudah lunas.");
        return;
      }
      set((s) => ({
        paymentLoading: true,
        paymentSale: row,
        paymentForm: null,
        entry: { ...s.entry, attachment: null, note: "", mutation: emptyMutation() },
      }));
      actions.openDialog("salePayment");
      try {
        const form = await apiGetPaymentForm(current, row.id as Id);
        const saleRecord = isRecord(form.sale) ? form.sale : isRecord(form.inv) ? form.inv : row;
        const options =
          Array.isArray(form.paid_options) && form.paid_options.length > 0
            ? form.paid_options
            : [{ value: "cash", label: "Cash" }];
        const suggested = Math.max(
          0,
          text(saleRecord.suggested_amount) !== ""
            ? num(saleRecord.suggested_amount)
            : text(saleRecord.balance) !== ""
              ? num(saleRecord.balance)
              : saleBalance(row),
        );
        set({ paymentForm: form, paymentSale: { ...row, ...saleRecord }, options });
        setEntry({
          method: options[0]?.value ?? "cash",
          amount: String(suggested),
          reference: text(form.payment_ref),
          allocations: recomputeAllocations(form.open_sales ?? [], suggested),
        });
      } catch (failure) {
        actions.closeDialog("salePayment");
        actions.showNotice(failureTextOr(failure, "Gagal memuat form pembayaran."));
      } finally {
        set({ paymentLoading: false });
      }
    },
    setEntry,
    setAmount(typed) {
      const digits = typed.replace(/\D/g, "");
      set((s) => ({
        entry: {
          ...s.entry,
          amount: digits,
          allocations: recomputeAllocations(s.paymentForm?.open_sales ?? [], Number(digits || "0")),
          mutation: { ...s.entry.mutation, token: "", message: "" },
        },
      }));
    },
    setMutation,
    async pickProof(file) {
      if (!file) return;
      if (proofFileProblem(file) !== null) {
        actions.showNotice("Bukti harus berupa gambar maksimal 5 MB.");
        return;
      }
      // An unreadable file is reported, never attached empty.
      try {
        setEntry({ attachment: await readAttachment(file) });
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Gagal membaca bukti pembayaran."));
      }
    },
    async checkMutation() {
      const current = session();
      const { entry } = get();
      const id = text(sale().id);
      const amount = Number(entry.amount || "0");
      if (!current || id === "" || !(amount > 0) || entry.mutation.senderName.trim() === "" || entry.mutation.date === "") {
        setMutation({ message: "Jumlah, nama, dan tanggal wajib diisi." });
        return;
      }
      setMutation({ checking: true, token: "", message: "" });
      const check = { bank: entry.method, amount, senderName: entry.mutation.senderName.trim(), date: entry.mutation.date };
      try {
        const answer = await apiVerifyBankMutation(current, { saleId: id, ...check });
        // Found means found: `success` true with a token.
        if (!answer.found) {
          actions.showNotice(answer.message || "Mutasi belum ditemukan.");
          return;
        }
        const now = get().entry;
        if (
          text(sale().id) !== id ||
          now.method !== check.bank ||
          Number(now.amount || "0") !== check.amount ||
          now.mutation.senderName.trim() !== check.senderName ||
          now.mutation.date !== check.date
        ) {
          actions.showNotice("Data pembayaran berubah saat mutasi diperiksa. Cek mutasi lagi.");
          return;
        }
        setMutation({ token: answer.token });
        actions.showNotice(answer.message || "Mutasi ditemukan dan direservasi.");
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Mutasi belum ditemukan."));
      } finally {
        setMutation({ checking: false });
      }
    },
    async save() {
      const current = session();
      const { entry, paymentForm, paymentSaving } = get();
      if (!current || paymentSaving) return;
      const id = text(sale().id);
      const balance = saleBalance(sale());
      const checked = paymentProblem(id, balance, entry, paymentForm);
      if ("problem" in checked) {
        actions.showNotice(checked.problem);
        return;
      }
      // Its reference travels with the kept request (it is not sent) to name the sale if it must be asked about.
      const payment: LaterPayment & { saleReference: string } = {
        saleReference: text(sale().reference_no),
        saleId: id,
        amount: Number(entry.amount),
        paidBy: entry.method,
        referenceNo: entry.reference,
        note: entry.note,
        attachment: entry.attachment,
        bankMutationToken: entry.mutation.token,
        bankMutationBypass: entry.mutation.bypass,
        bankMutationBypassReason: entry.mutation.bypassReason,
        allocations: checked.allocations,
      };
      const subject = `${actions.dialogOpening("salePayment")}/${id}`;
      await markBusy(() =>
        sendMoneyCall(shell, {
          ...paymentCall(),
          busy: markBusy,
          subject,
          request: payment,
          async done(result) {
            if (result.status === "busy") return;
            // An earlier payment sent again reports itself; this one stays in its dialog, unsent.
            if (!answersThis(result, subject)) return paymentCall().done(result);
            if (result.status !== "success") {
              actions.showNotice(paymentFailureText(result));
              return;
            }
            actions.closeDialog("salePayment");
            actions.showNotice("Pembayaran penjualan berhasil disimpan.");
            // The payment is stored; a reload that fails says so on its own.
            void area.load(get().search, 1, false);
            const paidSale = text((result.intent.request as LaterPayment).saleId);
            if (text(get().detail?.inv?.id) === paidSale) {
              const detail = await apiGetSaleDetail(current, paidSale).catch(() => null);
              if (detail) set({ detail });
            }
          },
        }),
      );
    },
    closePayment() {
      if (get().paymentLoading || get().paymentSaving) return;
      void beforeAbandoning(shell, "sale-payment", paymentCall(), () => actions.closeDialog("salePayment"));
    },
    dispose: () => releaseKeys(),
  };
  return area;
}

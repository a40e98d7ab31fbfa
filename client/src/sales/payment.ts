// Checkout at run time: the notes, the payment dialog's rows and checks,
// submitting the sale exactly once, and holding the cart as an open order
// (listing, resuming and deleting them is heldOrderList.ts). The cart, the
// customer and the held-order link live in the shell's state.
import type { CommandMap } from "../shell/commands";
import { createStore, type StoreApi } from "zustand/vanilla";
import { apiUpdateCustomerPhone, apiCheckCustomerPhone } from "../core/api/customers";
import { apiHoldSale, apiVerifyBankMutation, type HoldRecord, type StoredSale } from "../core/api/sales";
import { failureTextOr } from "../core/failure";
import { isValidPhone, localDate, normalizePhone } from "../core/format";
import { proofFileProblem, readAttachment } from "../core/paymentChecks";
import { intentDigest, intentFailureText, sharesSubject, type Intent, type IntentResult } from "../core/intents";
import { isRecord, text } from "../core/wire";
import {
  answersThis,
  ownerName,
  ownerUnknownText,
  sendMoneyCall,
  withSession,
  type EarlierCall,
  type MoneyCall,
} from "../shell/moneyCalls";
import type { Shell, ShellState } from "../shell/shellStore";
import { buildSaleProducts, cartTotals, lineChecks } from "./cart";
import {
  addedRowMethod,
  canSubmit,
  creditPhone,
  defaultDueDate,
  checkedRowUnchanged,
  isCashRow,
  needsMutationCheck,
  mutationSettled,
  paidTotal,
  paymentLine,
  pressQuickCash,
  quickCashValues,
  resetQuickCash,
  saleBiller,
  saleRecord,
  type PaymentLine,
} from "./checkout";
import { customerDisplayName, type Customer } from "../core/choices";
import { counterOf } from "./counter";
import { creditOfflineText, cashOnlyOfflineText, offeredMethods, offlineOf } from "./offline";
import {
  beforeCartLeaves,
  cartSubject,
  describeSale,
  itemsText,
  printAfterSale,
  remainingAfter,
  remainingText,
  saleCall,
  settleLinesOf,
} from "./saleIntent";
import { busyMark } from "../shell/busyMark";
import { perShell } from "../shell/perShell";

export const phoneCheckDelayMs = 400;

/** A save shows as busy only after this long: a quick sale goes from the dialog to the emptied counter with no frame drawn between. */
export const busyLookMs = 150;

export interface PaymentState {
  rows: PaymentLine[];
  phoneBox: string;
  phoneTouched: boolean;
  phoneError: string;
  phoneChecking: boolean;
  dueDate: string;
  /** A phone update, a sale or a hold is being saved: nothing else may start. */
  saving: boolean;
  /** The busy look of `saving`: drawn only once a save has taken a while (busyLookMs). */
  savingShown: boolean;
  note: string;
  staffNote: string;
}

function initialPaymentState(): PaymentState {
  return {
    rows: [paymentLine("CASH")],
    phoneBox: "",
    phoneTouched: false,
    phoneError: "",
    phoneChecking: false,
    dueDate: "",
    saving: false,
    savingShown: false,
    note: "",
    staffNote: "",
  };
}

export interface Payment {
  store: StoreApi<PaymentState>;
  saveNotes(note: string, staffNote: string): void;
  openPayment(): Promise<void>;
  closePayment(): void;
  addRow(): void;
  changeRow(index: number, change: Partial<PaymentLine>): void;
  setAmount(index: number, typed: string): void;
  setMethod(index: number, method: string): void;
  quickCash(index: number, value: number): void;
  resetCash(index: number): void;
  /** Alt+1…9 on the first cash row; Alt+0 resets it (the first row when none is cash). */
  quickCashKey(n: number): void;
  removeRow(index: number): void;
  attachProof(index: number, file: File | null | undefined): Promise<void>;
  verifyMutation(index: number): Promise<void>;
  setPhone(typed: string): void;
  setDueDate(date: string): void;
  canSubmit(): boolean;
  submitSale(): Promise<void>;
  askHold(): Promise<void>;
  confirmHold(): Promise<void>;
  cancelHold(): void;
  /** A held order's notes come back with its lines. */
  resumeNotes(note: string, staffNote: string): void;
  commands(): CommandMap;
  dispose(): void;
}

export const paymentOf = perShell(createPayment);

function holdFailureText(result: IntentResult): string {
  return intentFailureText(result, "Gagal menyimpan hold.");
}

export function createPayment(shell: Shell): Payment {
  const { actions } = shell;
  const store = createStore<PaymentState>()(() => initialPaymentState());
  const get = store.getState;
  const set = store.setState;
  /** The saving mark around one piece of work: the only writer of `saving`. */
  const whileSaving = busyMark(store, "saving");
  // Its look follows it, drawn only once a save takes a while.
  let busyLook: ReturnType<typeof setTimeout> | undefined;
  const unsubscribeLook = store.subscribe((now, before) => {
    if (now.saving === before.saving) return;
    clearTimeout(busyLook);
    if (now.saving) busyLook = setTimeout(() => set({ savingShown: get().saving }), busyLookMs);
    else if (now.savingShown) set({ savingShown: false });
  });
  const shellState = shell.store.getState;
  const counter = counterOf(shell);
  let submitting = false;
  // From the store's yes until the next transaction has started (the
  // emptied cart on disk), nothing may open, hold or send this cart again.
  let completing = false;
  // An unknown sale the cashier chose to go past with a hold: set aside once the hold is stored.
  let passedSale: Intent | null = null;
  // The cart whose other cashier's unknown sale this cashier has been told of.
  let othersSeen = "";
  let phoneTimer: ReturnType<typeof setTimeout> | undefined;
  let phoneRun = 0;

  const total = () => cartTotals(shellState().cart).total;
  const balance = () => total() - paidTotal(get().rows);
  const methods = () => offeredMethods(shellState());
  const offline = offlineOf(shell);
  const mutation = () => shellState().config?.bank_mutation;
  const dialogOpen = (id: "payment" | "openOrders" | "holdConfirm") => shellState().dialogs.includes(id);

  const submitState = () => {
    const s = get();
    const shellNow = shellState();
    return {
      saving: s.saving,
      phoneChecking: s.phoneChecking,
      phoneError: s.phoneError,
      phone: creditPhone(s.phoneBox, shellNow.customer?.phone),
      customerSelected: shellNow.customer !== null && text(shellNow.customer.id) !== "",
      warehouseId: shellNow.warehouseId,
      rows: s.rows,
      mutation: mutation(),
      lines: shellNow.cart,
      cartTotal: total(),
      dueDate: s.dueDate,
    };
  };

  // The key table's view of this area.
  const releaseKeys = shell.keys.register({
    facts: {
      paymentCanSubmit: () => canSubmit(submitState()),
      notesSet: () => get().note !== "" || get().staffNote !== "",
    },
    busy: { paymentSaving: () => get().saving, holdSaving: () => get().saving },
    busyLook: { paymentSaving: () => get().savingShown, holdSaving: () => get().savingShown },
    subscribe(listener) {
      const stopOwn = store.subscribe(listener);
      const stopShell = shell.store.subscribe(listener);
      return () => {
        stopOwn();
        stopShell();
      };
    },
  });
  // A cashier whose kept cart another cashier may have sold or held learns whose it is at once.
  const unsubscribeOwner = shell.store.subscribe((now, before) => {
    if (now.owner === before.owner || now.owner === "" || now.cart.length === 0) return;
    const owner = actions.intentOwner();
    const subject = cartSubject(now.cart);
    void Promise.all([shell.intents.othersOn(owner, "sale", subject), shell.intents.othersOn(owner, "hold", subject)]).then(
      ([sales, holds]) => {
        const other = sales[0] ?? holds[0];
        if (!other || actions.intentOwner() !== owner) return;
        const what = sales[0] ? describeSale(other) : holdCall().describe(other);
        actions.showNotice(`${what} dari keranjang ini belum pasti tersimpan · Milik kasir ${ownerName(other.owner)}.`);
      },
    );
  });

  const changeRows = (change: (rows: PaymentLine[]) => PaymentLine[]) => set((s) => ({ rows: change([...s.rows]) }));
  const changeRow = (index: number, change: Partial<PaymentLine>) =>
    changeRows((rows) => rows.map((r, i) => (i === index ? { ...r, ...change } : r)));

  const firstCashRow = () => get().rows.findIndex(isCashRow);

  // ---- the phone on credit ----

  const schedulePhoneCheck = () => {
    clearTimeout(phoneTimer);
    const run = ++phoneRun;
    const { phoneBox, phoneTouched } = get();
    const customer = shellState().customer;
    if (!dialogOpen("payment") || !(balance() > 0) || !customer || !phoneTouched) return;
    const digits = phoneBox.replace(/\D/g, "");
    if (digits.length <= 6 || phoneBox === normalizePhone(text(customer.phone))) {
      set({ phoneError: "", phoneChecking: false });
      return;
    }
    phoneTimer = setTimeout(async () => {
      const session = shellState().session;
      if (!session || run !== phoneRun) return;
      set({ phoneChecking: true });
      try {
        await apiCheckCustomerPhone(session, customer.id, phoneBox);
        if (run === phoneRun) set({ phoneError: "" });
      } catch (failure) {
        if (run === phoneRun) set({ phoneError: failureTextOr(failure, "Nomor HP tidak dapat digunakan.") });
      } finally {
        if (run === phoneRun) set({ phoneChecking: false });
      }
    }, phoneCheckDelayMs);
  };

  // ---- after a sale ----

  const resetTransaction = () => {
    counter.startedOver();
    set({ note: "", staffNote: "", rows: [paymentLine("CASH")] });
  };

  /** The sale record of the cart and payment rows at hand: what the store is sent, online or kept offline. */
  const currentRecord = (state: ShellState, customer: Customer, billerId: string) => {
    const { rows, note, staffNote, dueDate } = get();
    return saleRecord({
      customerId: customer.id,
      warehouseId: state.warehouseId,
      billerId,
      lines: state.cart,
      rows,
      cartTotal: total(),
      note,
      staffNote,
      dueDate,
      heldOrderId: state.heldOrderId,
    });
  };

  /** The sale at hand as a money call. */
  const thisSale = (subject: string, record: unknown): MoneyCall<StoredSale> => {
    const earlier = saleCall(shell);
    const digest = intentDigest(record);
    return {
      ...earlier,
      subject,
      request: record,
      busy: whileSaving,
      async settle(intent, answer) {
        // An earlier attempt sent again (another cart, or this one before it changed), or an answer that
        // came after another cashier took the counter: only its own lines leave, nothing else is reset.
        if (intent.subject !== subject || intent.digest !== digest || intent.owner !== actions.intentOwner())
          return earlier.settle?.(intent, answer);
        completing = true;
        try {
          resetTransaction();
          // The sale is stored: the cashier sees the emptied counter now, not after the local write.
          const settled = actions.settleCartLines(intent, (cart) => remainingAfter(cart, intent), { dropOrderLink: true });
          actions.closeDialog("payment");
          actions.focusProductSearch();
          await settled;
        } catch (failure) {
          actions.showNotice(
            `Penjualan tersimpan, tetapi cart lokal gagal diperbarui: ${failureTextOr(failure, "SQLite error")}`,
          );
        } finally {
          completing = false;
        }
      },
      async done(result) {
        if (result.status === "success" && answersThis(result, subject) && result.intent.owner === actions.intentOwner()) {
          actions.closeDialog("payment");
          actions.focusProductSearch();
          await printAfterSale(shell, result.answer);
          return;
        }
        await earlier.done(result);
      },
    };
  };

  /** Offline: a cash sale paid in full is kept in the outbox under its key, with the emptied cart. */
  const keepOffline = async () => {
    const state = shellState();
    const { config, customer } = state;
    if (!config || !customer) return;
    if (get().rows.some((r) => r.amount > 0 && !isCashRow(r))) {
      actions.showNotice(cashOnlyOfflineText);
      return;
    }
    if (balance() > 0) {
      actions.showNotice(creditOfflineText);
      return;
    }
    const billerId = saleBiller(state.billerId, config);
    if (billerId === "") {
      actions.showNotice("Biller belum tersedia pada konfigurasi POS.");
      return;
    }
    const record = currentRecord(state, customer, billerId);
    completing = true;
    try {
      await whileSaving(() =>
        offline.keep({ record, subject: cartSubject(state.cart), customerName: customerDisplayName(customer) }, resetTransaction),
      );
    } finally {
      completing = false;
    }
  };

  /**
   * What the store is sent for the cart at hand, once the entries are
   * right (a changed phone number is saved first); null, having said why,
   * when they are not.
   */
  const checkSale = async (): Promise<{ record: unknown; subject: string } | null> => {
    const session = shellState().session;
    if (!session) return null;
    if (get().rows.some((r) => needsMutationCheck(r, mutation()) && !mutationSettled(r))) {
      actions.showNotice("Semua pembayaran bank wajib diverifikasi atau memiliki alasan bypass.");
      return null;
    }
    if (balance() > 0) {
      const customer = shellState().customer;
      const phone = creditPhone(get().phoneBox, customer?.phone);
      if (!isValidPhone(phone)) {
        set({ phoneTouched: true, phoneError: "Nomor HP/WA wajib diawali 08 dan minimal 10 digit." });
        return null;
      }
      if (get().phoneChecking || get().phoneError !== "") {
        set({ phoneTouched: true });
        return null;
      }
      if (customer && phone !== normalizePhone(text(customer.phone))) {
        try {
          await apiUpdateCustomerPhone(session, customer.id, phone);
          const now = shellState().customer;
          if (now) actions.customerChosen({ ...now, phone });
        } catch (failure) {
          set({ phoneError: failureTextOr(failure, "Gagal memperbarui nomor customer.") });
          return null;
        }
      }
    }
    const state = shellState();
    const { config, customer } = state;
    if (!config || !customer) return null;
    const billerId = saleBiller(state.billerId, config);
    if (billerId === "") {
      actions.showNotice("Biller belum tersedia pada konfigurasi POS.");
      return null;
    }
    return { record: currentRecord(state, customer, billerId), subject: cartSubject(state.cart) };
  };

  /**
   * Before the cart is sold: unknown earlier operations on its goods are
   * asked about first. Another cashier's sale of it (never sent under this
   * session; going on past it tells its owner later), and an unknown hold of
   * it by this cashier (an open order that may hold these very goods).
   * Whether the sale may go on now; an answer that lets it go on runs it again.
   */
  const clearToSell = async (subject: string): Promise<boolean> => {
    const owner = actions.intentOwner();
    if (owner === "") {
      actions.showNotice(ownerUnknownText);
      return false;
    }
    if (!(await othersClear(owner, subject, () => void payment.submitSale()))) return false;
    const hold = await shell.intents.stored(owner, "hold");
    if (hold !== null && sharesSubject(hold.subject, subject)) {
      const call = holdCall();
      actions.askAboutIntent({
        what: call.describe(hold),
        check: call.check,
        // Sent again, the hold answers for itself: its lines leave the cart.
        resend: () => void sendMoneyCall(shell, { ...call, subject: hold.subject, request: hold.request }, "resend"),
        goOn: () =>
          void shell.intents.abandon(hold).then(
            () => payment.submitSale(),
            () => actions.showNotice("Gagal memperbarui catatan lokal transaksi."),
          ),
      });
      return false;
    }
    return true;
  };

  /**
   * Another cashier's unknown sale or hold of this very cart: never sent
   * under this session, but this cashier learns of it before the goods go
   * again. Going on marks it, so that its owner is asked about it (never
   * resends it by Enter) at their next sign-in. Whether nothing stands in the way.
   */
  const othersClear = async (owner: string, subject: string, goOn: () => void): Promise<boolean> => {
    const seen = `${owner}\n${subject}`;
    if (othersSeen === seen) return true;
    const [sale] = await shell.intents.othersOn(owner, "sale", subject);
    const [hold] = sale ? [] : await shell.intents.othersOn(owner, "hold", subject);
    const other = sale ?? hold;
    if (!other) return true;
    const call = sale ? saleCall(shell) : holdCall();
    actions.askAboutIntent({
      what: `${call.describe(other)} · Milik kasir ${ownerName(other.owner)}`,
      check: call.check,
      goOn: () => {
        othersSeen = seen;
        void shell.intents
          .overtake(other, ownerName(owner))
          .catch(() => undefined)
          .then(goOn);
      },
    });
    return false;
  };

  /** The hold as a money call, without the hold at hand: sending, checking and reporting an earlier one. */
  const holdCall = (): EarlierCall => ({
    kind: "hold",
    send: (request, key) => withSession(shell, (now) => apiHoldSale(now, request as HoldRecord, key)),
    describe: (stored) =>
      `Hold ${text(isRecord(stored.request) ? stored.request.customerName : "")} · ${itemsText(stored.request)}`,
    check: { label: "Periksa Open Order", run: () => void actions.run("openOrders.open") },
    // Held: its lines leave the counter on disk together with the hold's intent; the open-order link stays.
    settle: (intent) => settleLinesOf(shell, intent, "Hold", { keepCustomer: true }),
    done: (result) => {
      if (result.status === "success") {
        actions.closeDialog("payment");
        actions.closeDialog("holdConfirm");
        actions.showNotice(
          `Hold sebelumnya (${itemsText(result.intent.request)}) tersimpan ke Open Order.${remainingText(shell)}`,
        );
      } else if (result.status !== "busy") {
        actions.showNotice(holdFailureText(result));
      }
    },
  });

  const payment: Payment = {
    store,
    saveNotes(note, staffNote) {
      set({ note: note.trim(), staffNote: staffNote.trim() });
      actions.closeDialog("saleNotes");
      actions.showNotice("Catatan penjualan disimpan.");
    },
    async openPayment() {
      const { cart, session } = shellState();
      if (completing || cart.length === 0 || counter.store.getState().correcting || !session) return;
      // Offline the lines keep their cached stock: the usual checks run on it.
      if (!offline.isOffline()) actions.showNotice("Memeriksa stok dan HPP terbaru…");
      const corrected = offline.isOffline() ? cart : await counter.correctLines();
      if (corrected === null) return;
      const flagged = corrected.filter((l) => {
        const c = lineChecks(l);
        return c.danger || c.warning;
      }).length;
      if (flagged > 0) {
        actions.showNotice(`${flagged} item perlu diperiksa: stok tidak cukup atau harga di bawah modal/HPP.`);
        return;
      }
      const customer = shellState().customer;
      set({
        rows: [paymentLine(methods()[0]?.value ?? "CASH", cartTotals(corrected).total)],
        phoneBox: normalizePhone(text(customer?.phone)),
        phoneTouched: false,
        phoneError: "",
        phoneChecking: false,
        dueDate: defaultDueDate(customer?.payment_term, new Date()),
      });
      actions.showNotice("");
      actions.openDialog("payment");
    },
    closePayment() {
      // The cart must not change under a sale on its way.
      if (get().saving) return;
      clearTimeout(phoneTimer);
      phoneRun += 1;
      actions.closeDialog("payment");
    },
    addRow: () => changeRows((rows) => [...rows, paymentLine(addedRowMethod(methods()))]),
    changeRow,
    setAmount: (index, typed) => changeRow(index, { amount: Number(typed.replace(/\D/g, "") || "0"), mutationToken: "" }),
    setMethod(index, method) {
      const row = get().rows[index];
      if (!row) return;
      changeRow(index, {
        method,
        mutationToken: "",
        mutationBypass: false,
        mutationBypassReason: "",
        ...(method.toLowerCase() === "cash" ? { attachment: null } : {}),
      });
    },
    quickCash(index, value) {
      const row = get().rows[index];
      if (row) changeRows((rows) => rows.map((r, i) => (i === index ? pressQuickCash(r, value, total()) : r)));
    },
    resetCash: (index) => changeRows((rows) => rows.map((r, i) => (i === index ? resetQuickCash(r) : r))),
    quickCashKey(n) {
      const cash = firstCashRow();
      if (n === 0) {
        payment.resetCash(cash >= 0 ? cash : 0);
        return;
      }
      const value = quickCashValues[n - 1];
      if (cash >= 0 && value !== undefined) payment.quickCash(cash, value);
    },
    removeRow(index) {
      if (get().rows.length > 1) changeRows((rows) => rows.filter((_, i) => i !== index));
    },
    async attachProof(index, file) {
      if (!file) return;
      const problem = proofFileProblem(file);
      if (problem !== null) {
        actions.showNotice(problem === "too-large" ? "Bukti pembayaran maksimal 5 MB." : "Bukti pembayaran harus berupa gambar.");
        return;
      }
      try {
        changeRow(index, { attachment: await readAttachment(file) });
      } catch {
        actions.showNotice("Gagal membaca bukti pembayaran.");
      }
    },
    async verifyMutation(index) {
      const row = get().rows[index];
      const session = shellState().session;
      if (!row || !session) return;
      const date = row.mutationDate || localDate(new Date());
      if (!(row.amount > 0) || row.mutationSender.trim() === "") {
        actions.showNotice("Jumlah, nama pengirim, dan tanggal wajib diisi.");
        return;
      }
      changeRow(index, { mutationChecking: true, mutationToken: "" });
      const check = { bank: row.method, amount: row.amount, senderName: row.mutationSender.trim(), date };
      try {
        const answer = await apiVerifyBankMutation(session, check);
        // The token belongs to the row as it was checked; a row changed meanwhile gets none.
        const now = get().rows[index];
        if (!now || !checkedRowUnchanged(now, check)) {
          actions.showNotice("Data pembayaran berubah saat mutasi diperiksa. Cek mutasi lagi.");
          return;
        }
        changeRow(index, { mutationToken: answer.token });
        actions.showNotice(answer.message || "Mutasi ditemukan dan direservasi.");
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Mutasi belum ditemukan."));
      } finally {
        changeRow(index, { mutationChecking: false });
      }
    },
    setPhone(typed) {
      set({ phoneBox: normalizePhone(typed), phoneTouched: true });
      schedulePhoneCheck();
    },
    setDueDate: (dueDate) => set({ dueDate }),
    canSubmit: () => canSubmit(submitState()),
    async submitSale() {
      const s0 = shellState();
      if (submitting || completing || get().saving || !s0.config || !s0.customer || s0.warehouseId === "" || s0.cart.length === 0)
        return;
      if (!s0.session) return;
      submitting = true;
      try {
        if (!(await clearToSell(cartSubject(s0.cart)))) return;
        if (offline.isOffline()) {
          await keepOffline();
          return;
        }
        const checked = await whileSaving(checkSale);
        if (checked === null) return;
        // The cart being sent is on disk before its request (with the sale's intent): a crash cannot lose a sale that may be stored.
        await whileSaving(() => sendMoneyCall(shell, { ...thisSale(checked.subject, checked.record), cart: actions.cartWrite }));
      } finally {
        submitting = false;
      }
    },
    async askHold() {
      if (shellState().cart.length === 0 || get().saving || completing) return;
      const owner = actions.intentOwner();
      if (owner === "") {
        actions.showNotice(ownerUnknownText);
        return;
      }
      if (!(await othersClear(owner, cartSubject(shellState().cart), () => void payment.askHold()))) return;
      beforeCartLeaves(shell, (passed) => {
        passedSale = passed;
        if (shellState().cart.length > 0) actions.openDialog("holdConfirm");
      });
    },
    async confirmHold() {
      const state = shellState();
      const session = state.session;
      if (get().saving || completing || !session) return;
      const customer = state.customer;
      if (!customer || text(customer.id) === "" || state.warehouseId === "" || state.billerId === "" || state.cart.length === 0) {
        actions.showNotice("Customer, gudang, biller, dan cart harus tersedia.");
        return;
      }
      const name = customerDisplayName(customer) || "Customer";
      const warehouse = state.config?.warehouses?.find((w) => text(w.id) === state.warehouseId);
      const biller = state.config?.billers?.find((b) => text(b.id) === state.billerId);
      const record: HoldRecord = {
        customerId: customer.id,
        customerName: name,
        warehouseId: state.warehouseId,
        warehouseName: text(warehouse?.name),
        billerId: state.billerId,
        billerName: text(biller?.name),
        products: buildSaleProducts(state.cart, "hold"),
        note: get().note.trim() || name,
        staffNote: get().staffNote,
      };
      const subject = cartSubject(state.cart);
      const earlier = holdCall();
      await whileSaving(() =>
        sendMoneyCall(shell, {
          ...earlier,
          busy: whileSaving,
          subject,
          request: record,
          done: async (result) => {
            if (result.status !== "success" || !answersThis(result, subject)) return earlier.done(result);
            const passed = passedSale;
            passedSale = null;
            if (passed) await shell.intents.abandon(passed).catch(() => undefined);
            set({ note: "", staffNote: "" });
            actions.closeDialog("holdConfirm");
            actions.showNotice("Bill berhasil disimpan ke Open Order.");
            actions.focusProductSearch();
          },
        }),
      );
    },
    cancelHold() {
      if (get().saving) return;
      passedSale = null;
      actions.closeDialog("holdConfirm");
    },
    resumeNotes: (note, staffNote) => set({ note, staffNote }),
    commands() {
      return {
        "notes.open": () => actions.openDialog("saleNotes"),
        "payment.open": () => void payment.openPayment(),
        "payment.close": () => payment.closePayment(),
        "payment.submit": () => void payment.submitSale(),
        "payment.addRow": () => payment.addRow(),
        "payment.quickCash": (arg) => payment.quickCashKey(Number(arg)),
        "hold.ask": () => void payment.askHold(),
        "hold.confirm": () => void payment.confirmHold(),
        "hold.cancel": () => payment.cancelHold(),
        "holdConfirm.close": () => payment.cancelHold(),
      };
    },
    dispose() {
      clearTimeout(busyLook);
      clearTimeout(phoneTimer);
      releaseKeys();
      unsubscribeLook();
      unsubscribeOwner();
    },
  };
  // The shell's one payment from now on (a test may make its own).
  paymentOf.adopt(shell, payment);
  return payment;
}

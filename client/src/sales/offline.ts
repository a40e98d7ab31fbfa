// The counter without the store: finding products in the cached catalog,
// lines built from cached rows, cash sales kept in the outbox with their
// temporary receipt, and the outbox sent when the store answers again.
import { createStore, type StoreApi } from "zustand/vanilla";
import { formatDateTime, formatRupiah } from "../core/format";
import { idempotencyKey } from "../core/transport";
import { intentDigest, type Intent } from "../core/intents";
import { outboxStore, readCatalogCache } from "../core/localStore";
import {
  canMarkChecked,
  createOutboxSender,
  deviceTag,
  isUnreachable,
  isUnsent,
  nextLocalNumber,
  type OutboxSale,
  type OutboxSender,
  type RoundEnd,
} from "../core/outbox";
import { getDeviceId } from "../core/session";
import type { PaymentMethodOption, SalePayment } from "../core/types";
import { isRecord, num, text } from "../core/wire";
import { storedPaper, type PaperWidth, type ReceiptLine, type SaleReceipt } from "../receipts/layout";
import { PrintFailure, printingOf, printSaleReceipt } from "../receipts/printing";
import type { Shell, ShellState } from "../shell/shellStore";
import { buildLine, firstPresent, type CartLine, type UnitEntry } from "./cart";
import { isCashRow } from "./checkout";
import { filterCatalog, indexCatalog, orderCatalog, productKey, type Indexed, type Product } from "./products";
import { describeSale, itemsText, remainingAfter, remainingText, saleCall } from "./saleIntent";
import { overtakenText, ownerUnknownText } from "../shell/moneyCalls";
import { perShell } from "../shell/perShell";

export const offlineSearchLimit = 10;
export const sendEveryMs = 30_000;
export const creditOfflineText =
  "Mode offline: penjualan harus lunas tunai. Sisa tagihan (kredit) tidak dapat disimpan tanpa koneksi ke toko.";
export const pausedText = "Pengiriman penjualan offline menunggu login ulang kasir.";
export const cashOnlyOfflineText = "Mode offline: hanya pembayaran tunai yang dapat disimpan.";

const codesOf = (p: Product) =>
  [p.code, p.product_code, p.barcode].map((v) => text(v).trim().toLowerCase()).filter((v) => v !== "");

/** The search box over the cached catalog: an exact code or barcode is the one hit, else a filter by name and code. */
export function offlineSearch(index: readonly Indexed[], term: string): Product[] {
  const wanted = term.trim().toLowerCase();
  if (wanted === "") return [];
  const exact = index.find((entry) => codesOf(entry.product).includes(wanted));
  if (exact) return [exact.product];
  return filterCatalog(index, wanted).slice(0, offlineSearchLimit);
}

/** A line from a cached catalog row: its price, unit and cached stock, conversion 1. */
export function lineFromCatalog(row: Product, now: number): CartLine {
  const detail = {
    product_unit_code: text(firstPresent("", row.product_unit_code, row.unit_code)),
    konversi: 1,
    available_units: [] as UnitEntry[],
  };
  return { ...buildLine(row, { detail, correction: null }, now), konversi: 1 };
}

/** The methods a payment row may take: cash ones only while offline. */
export function offeredMethods(s: Pick<ShellState, "connection" | "paymentMethods">): PaymentMethodOption[] {
  if (s.connection !== "offline") return s.paymentMethods;
  const cash = s.paymentMethods.filter((m) => isCashRow({ method: m.value }));
  return cash.length > 0 ? cash : [{ value: "CASH", label: "Cash" }];
}

const records = (value: unknown): Record<string, unknown>[] => (Array.isArray(value) ? value.filter(isRecord) : []);

/** The cart lines of a kept sale request, to be sold again as a new sale. */
export function linesFromRequest(request: unknown, now: number): CartLine[] {
  const products = records(isRecord(request) ? request.products : []);
  return products.map((p, i) => ({
    id: p.product_id as CartLine["id"],
    cartId: `${text(p.product_id)}-${now}-${i}`,
    code: text(p.product_code),
    product_code: text(p.product_code),
    product_type: p.product_type,
    txn_kind: p.txn_kind,
    displayName: text(p.product_name),
    qty: num(p.quantity) || 1,
    unit: text(p.product_unit_code),
    unitId: (p.product_unit_id ?? undefined) as CartLine["unitId"],
    konversi: num(p.konversi) || 1,
    salePrice: num(p.unit_price),
    discount: num(p.item_discount),
    fee: num(p.fee),
    admin: num(p.admin),
    cost_price: num(p.cost_price),
    serialNo: text(p.serial_no),
    expiredProduct: text(p.expired_product),
    available_units: records(p.available_units) as UnitEntry[],
  }));
}

/** The temporary receipt of a kept sale: the local number, the real time of sale, the lines and cash as sent. */
export function offlineReceipt(sale: OutboxSale, shopName: string, paper: PaperWidth): SaleReceipt {
  const request = isRecord(sale.request) ? sale.request : {};
  const shown = isRecord(sale.receipt) ? sale.receipt : {};
  const lines = records(request.products).map((p): ReceiptLine => ({
    displayName: text(p.product_name) || "Produk",
    qty: num(p.quantity),
    unit: text(p.product_unit_code),
    salePrice: num(p.unit_price),
    discount: num(p.item_discount),
    fee: num(p.fee),
    admin: num(p.admin),
    item_tax: 0,
    printSubtotal: num(p.subtotal),
    serialNo: text(p.serial_no),
    expiredProduct: text(p.expired_product),
  }));
  const total = lines.reduce((sum, l) => sum + l.printSubtotal, 0);
  const payments = (records(request.payments) as unknown as SalePayment[])
    .filter((p) => num(p.amount) > 0)
    .map((p) => ({
      method: text(p.paid_by) || "Cash",
      amount: num(p.amount),
      note: text(p.payment_note),
      reference: "",
      receiver: "",
      balance: num(p.balance_amount),
    }));
  const paid = payments.reduce((sum, p) => sum + p.amount - p.balance, 0);
  return {
    lines,
    grandTotal: total,
    paper,
    header: {
      shopName,
      reference: sale.localNumber,
      date: formatDateTime(sale.at),
      customer: text(shown.customer),
      // The change is printed once, from the totals.
      payments: payments.map((p) => ({ ...p, balance: 0 })),
      dueDate: null,
      note: text(request.note),
      footer: text(shown.footer),
      totalDebt: 0,
      earnedPoints: 0,
      totalPoints: 0,
      subtotal: total,
      paidTotal: paid + payments.reduce((sum, p) => sum + p.balance, 0),
      productDiscount: 0,
      orderDiscount: 0,
      productTax: 0,
      orderTax: 0,
      shipping: 0,
      rounding: 0,
      temporary: true,
    },
  };
}

export interface OfflineState {
  /** The host's outbox, every cashier's, oldest first. */
  sales: OutboxSale[];
  sending: boolean;
  /** Sending waits for the cashier to sign in again. */
  paused: boolean;
}

export interface SaleToKeep {
  /** The request exactly as the online path would send it, without its key. */
  record: unknown;
  /** The cart lines it sells. */
  subject: string;
  customerName: string;
}

export interface Offline {
  store: StoreApi<OfflineState>;
  isOffline(): boolean;
  /** A store call failed: when the store could not be reached the counter goes offline. Whether it did. */
  noteFailure(failure: unknown): boolean;
  /** The search box's rows from the catalog on screen, else the cached one. */
  search(term: string, shown: readonly Indexed[]): Promise<Product[]>;
  /** The line of a product found offline, from its catalog row. */
  lineFor(row: Product, shown: readonly Indexed[]): Promise<CartLine>;
  /**
   * Keeps the cart's sale in the outbox (under the key of an earlier attempt
   * of this very cart, when there is one) with the emptied cart, then prints
   * its temporary receipt. Whether it was kept.
   */
  keep(sale: SaleToKeep, reset: () => void): Promise<boolean>;
  reload(): Promise<void>;
  /** This cashier's sales the store does not hold yet, read from disk now; fails when they cannot be read. */
  ownUnsent(): Promise<number>;
  /** Its cashier has looked into a refused or checked sale: it stays listed as checked and no longer holds the close. */
  markChecked(key: string): Promise<void>;
  sendNow(): Promise<RoundEnd>;
  reprint(key: string): Promise<void>;
  loadIntoCart(key: string): Promise<void>;
  unsentCount(): number;
  open(): void;
  /**
   * Sends the outbox for the session signed in now: a round at once when the
   * store answers, again whenever it answers after a silence, and every 30 s
   * while the cashier's sales wait. Returns the stop.
   */
  startSending(): () => void;
  dispose(): void;
}

export const offlineOf = perShell(createOffline);

export function createOffline(shell: Shell, outbox: typeof outboxStore = outboxStore): Offline {
  const { actions } = shell;
  const shellState = shell.store.getState;
  const store = createStore<OfflineState>()(() => ({ sales: [], sending: false, paused: false }));
  const get = store.getState;
  const set = store.setState;
  const host = () => shellState().session?.host ?? "";
  let catalog: { pair: string; index: Indexed[] } | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // The stop of the sending started for the session at hand, if any.
  let sending: (() => void) | null = null;

  const sender: OutboxSender = createOutboxSender({
    store: outbox,
    who: () => {
      const owner = actions.intentOwner();
      return owner === "" ? null : { owner, host: host() };
    },
    send: (request, key) => saleCall(shell).send(request, key),
    changed: (sale) => set((s) => ({ sales: s.sales.map((x) => (x.key === sale.key ? sale : x)) })),
  });

  const reload = async () => {
    const at = host();
    if (at === "") {
      set({ sales: [] });
      return;
    }
    try {
      const sales = await outbox.list(at);
      if (host() === at) set({ sales });
    } catch {
      // The list stays as it was; the next reload tries again.
    }
  };

  const ownPending = () => {
    const owner = actions.intentOwner();
    return get().sales.filter((s) => s.owner === owner && s.state === "pending").length;
  };

  // While the cashier's own sales wait, a round is tried every 30 s.
  const schedule = () => {
    clearTimeout(timer);
    timer = undefined;
    if (sending !== null && ownPending() > 0 && !sender.paused()) timer = setTimeout(() => void sendNow(), sendEveryMs);
  };

  const sendNow = async (): Promise<RoundEnd> => {
    set({ sending: true });
    let end: RoundEnd;
    try {
      end = await sender.round();
    } finally {
      set({ sending: false });
    }
    await reload();
    set({ paused: sender.paused() });
    if (end === "paused") actions.showNotice(pausedText);
    schedule();
    return end;
  };

  const cachedIndex = async (shown: readonly Indexed[]): Promise<readonly Indexed[]> => {
    if (shown.length > 0) return shown;
    const s = shellState();
    const pair = `${host()}\n${s.warehouseId}`;
    if (catalog?.pair !== pair) {
      const rows = (await readCatalogCache(host(), s.warehouseId)).filter(isRecord) as Product[];
      catalog = { pair, index: indexCatalog(orderCatalog(rows)) };
    }
    return catalog.index;
  };

  const shopName = () => {
    const config = shellState().config;
    const settings = isRecord(config?.settings) ? config.settings : {};
    const biller = (config?.billers ?? []).find((b) => text(b.id) === shellState().billerId);
    return text(biller?.name) || text(settings.site_name) || "Sarivo POS";
  };

  const print = async (sale: OutboxSale) => {
    const printer = printingOf(shell).store.getState().printer;
    if (printer === "") {
      actions.showNotice(`Penjualan ${sale.localNumber} disimpan offline. Printer belum dipilih.`);
      return;
    }
    actions.showNotice(`Penjualan ${sale.localNumber} disimpan offline · mencetak nota sementara…`);
    try {
      await printSaleReceipt(printer, offlineReceipt(sale, shopName(), storedPaper()));
      actions.showNotice(`Nota sementara ${sale.localNumber} berhasil dikirim ke printer.`);
    } catch (failure) {
      actions.showNotice(
        `Penjualan ${sale.localNumber} disimpan offline, tetapi cetak gagal: ${
          // The host's own failure texts are not for the cashier.
          failure instanceof Error && !(failure instanceof PrintFailure) && failure.message !== ""
            ? failure.message
            : "printer tidak merespons."
        } Cetak ulang dari daftar Belum terkirim.`,
      );
    }
  };

  /**
   * The outbox row of a sale and its transaction with what stays of the
   * cart: `sent` is what the row sends (this cart, or an earlier attempt
   * of it under its own key), and only its lines leave the cart.
   */
  const keepCart = async (
    sale: SaleToKeep,
    key: string,
    sent: Pick<Intent, "subject" | "request">,
  ): Promise<OutboxSale | null> => {
    const at = host();
    const owner = actions.intentOwner();
    if (at === "" || owner === "") return null;
    const now = Date.now();
    let used: string[];
    try {
      used = (await outbox.list(at)).map((s) => s.localNumber);
    } catch (failure) {
      actions.showNotice(`Penjualan tidak disimpan: ${failure instanceof Error ? failure.message : String(failure)}`);
      return null;
    }
    const kept: OutboxSale = {
      owner,
      localNumber: nextLocalNumber(deviceTag(getDeviceId()), now, used),
      key,
      request: sent.request,
      receipt: { customer: sale.customerName },
      at: now,
      state: "pending",
      reference: "",
      saleId: "",
      message: "",
    };
    try {
      await actions.cartKept(
        (cart) => remainingAfter(cart, sent),
        (cartHost, cart, customer) => outbox.finishOfflineSale(cartHost, cart, customer, kept),
      );
    } catch (failure) {
      actions.showNotice(
        `Penjualan tidak disimpan: catatan lokal gagal ditulis. ${failure instanceof Error ? failure.message : String(failure)}`,
      );
      return null;
    }
    set((s) => ({ sales: [...s.sales, kept] }));
    schedule();
    return kept;
  };

  const keep = async (sale: SaleToKeep, reset: () => void): Promise<boolean> => {
    const owner = actions.intentOwner();
    if (owner === "") return false;
    let earlier: Intent | null = null;
    if (!shell.intents.inFlight(owner, "sale")) earlier = await shell.intents.stored(owner, "sale");
    else {
      actions.showNotice("Penjualan sebelumnya masih dikirim. Tunggu sebentar.");
      return false;
    }
    const changed = earlier !== null && earlier.subject === sale.subject && earlier.digest !== intentDigest(sale.record);
    if (earlier !== null && (earlier.subject !== sale.subject || changed || earlier.overtakenBy !== undefined)) {
      // An earlier cart whose outcome is not known, or this cart changed since it was
      // sent: the cashier decides first, as online.
      const stored = earlier;
      actions.askAboutIntent({
        what: overtakenText(describeSale(stored), stored),
        check: null,
        // The earlier attempt goes out as it was sent, under its key; the cart at hand keeps what it did not sell.
        resend: () => void keepEarlierAttempt(sale, stored),
        goOn: () =>
          void shell.intents.abandon(stored).then(
            () => void keep(sale, reset),
            () => actions.showNotice("Gagal memperbarui catatan lokal transaksi."),
          ),
        ...(stored.overtakenBy !== undefined ? { overtaken: true } : {}),
      });
      return false;
    }
    // This very cart was sent before and its outcome is not known: it goes out again under that key and body.
    const key = earlier !== null ? earlier.key : idempotencyKey("desktop-sale-");
    const kept = await keepCart(sale, key, { subject: sale.subject, request: earlier?.request ?? sale.record });
    if (kept === null) return false;
    reset();
    actions.closeDialog("payment");
    actions.focusProductSearch();
    await print(kept);
    return true;
  };

  // The earlier attempt joins the outbox as it was sent, under its key; only its own
  // lines leave the cart, and what was added since stays as a new sale.
  const keepEarlierAttempt = async (sale: SaleToKeep, stored: Intent) => {
    const kept = await keepCart(sale, stored.key, stored);
    if (kept === null) return;
    actions.closeDialog("payment");
    await print(kept);
    actions.showNotice(
      `Penjualan sebelumnya (${itemsText(stored.request)}) disimpan offline sebagai ${kept.localNumber}.${remainingText(shell)}`,
    );
  };

  const find = (key: string) => get().sales.find((s) => s.key === key);

  const offline: Offline = {
    store,
    isOffline: () => shellState().connection === "offline",
    noteFailure(failure) {
      if (!isUnreachable(failure)) return false;
      actions.storeUnreachable();
      return true;
    },
    async search(term, shown) {
      return offlineSearch(await cachedIndex(shown), term);
    },
    async lineFor(row, shown) {
      const index = await cachedIndex(shown);
      const cached =
        index.find((e) => productKey(e.product) === productKey(row))?.product ??
        index.find((e) => text(e.product.id) === text(row.id))?.product;
      return lineFromCatalog(cached ?? row, Date.now());
    },
    keep,
    reload,
    sendNow,
    async reprint(key) {
      const sale = find(key);
      if (!sale) return;
      if (sale.state === "sent" && sale.saleId !== "") {
        await printingOf(shell).printSaleById(sale.saleId);
        return;
      }
      await print(sale);
    },
    async loadIntoCart(key) {
      const sale = find(key);
      if (!sale || sale.state !== "refused") return;
      if (shellState().cart.length > 0) {
        actions.showNotice("Kosongkan atau selesaikan keranjang dulu sebelum memuat penjualan yang ditolak.");
        return;
      }
      const moved: OutboxSale = { ...sale, state: "reloaded" };
      try {
        await outbox.update(moved);
      } catch {
        actions.showNotice("Gagal memperbarui catatan lokal penjualan offline.");
        return;
      }
      actions.unsentSaleReloaded(linesFromRequest(sale.request, Date.now()));
      set((s) => ({ sales: s.sales.map((x) => (x.key === key ? moved : x)) }));
      actions.closeDialog("outbox");
      actions.showNotice(`${sale.localNumber} dimuat ke keranjang. Periksa lalu jual sebagai penjualan baru.`);
      actions.focusProductSearch();
    },
    unsentCount: () => get().sales.filter(isUnsent).length,
    async ownUnsent() {
      const owner = actions.intentOwner();
      const at = host();
      if (owner === "" || at === "") throw new Error(ownerUnknownText);
      const sales = await outbox.list(at);
      if (host() === at) set({ sales });
      return sales.filter((x) => x.owner === owner && isUnsent(x)).length;
    },
    async markChecked(key) {
      const sale = find(key);
      if (!sale || !canMarkChecked(sale) || sale.owner !== actions.intentOwner()) return;
      const moved: OutboxSale = { ...sale, state: "checked" };
      try {
        await outbox.update(moved);
      } catch {
        actions.showNotice("Gagal memperbarui catatan lokal penjualan offline.");
        return;
      }
      set((s) => ({ sales: s.sales.map((x) => (x.key === key ? moved : x)) }));
      actions.showNotice(`${sale.localNumber} ditandai sudah dicek.`);
    },
    open() {
      void reload();
      actions.openDialog("outbox");
    },
    startSending() {
      sending?.();
      const session = shellState().session;
      catalog = null;
      if (session !== null) sender.resume();
      set({ paused: sender.paused() });
      // The store answers again (the badge turns "Online"): a round starts.
      const unsubscribe = shell.store.subscribe((now, before) => {
        if (now.warehouseId !== before.warehouseId) catalog = null;
        if (now.connection === "online" && before.connection !== "online") void sendNow();
      });
      const stop = () => {
        if (sending !== stop) return;
        sending = null;
        unsubscribe();
        clearTimeout(timer);
        timer = undefined;
        // Signed out, the list empties.
        void reload();
      };
      sending = stop;
      // A cashier signed in: a round starts once the list is read.
      void reload().then(() => {
        if (sending !== stop || session === null) return;
        const owner = actions.intentOwner();
        const others = get().sales.filter((x) => x.owner !== owner && x.state === "pending").length;
        if (others > 0) {
          actions.showNotice(`${others} penjualan offline milik kasir lain belum terkirim; dikirim saat kasir tersebut login.`);
        }
        if (shellState().connection === "online") void sendNow();
        else schedule();
      });
      return stop;
    },
    dispose() {
      sending?.();
    },
  };
  // The shell's one offline counter from now on (a test may make it with its own outbox).
  offlineOf.adopt(shell, offline);
  return offline;
}

/** The total of a kept sale's products. */
export function keptTotal(sale: OutboxSale): string {
  const products = records(isRecord(sale.request) ? sale.request.products : []);
  return formatRupiah(products.reduce((sum, p) => sum + num(p.subtotal), 0));
}

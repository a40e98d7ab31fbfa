// The sale as a money call: what identifies it, how it is sent, described,
// checked and reported, shared by checkout and by the cart's own commands
// (clearing or holding a cart asks about an unknown sale first).
import { apiSubmitSale, type SaleRecord, type StoredSale } from "../core/api/sales";
import { intentFailureText, type Intent, type IntentResult } from "../core/intents";
import { failureTextOr } from "../core/failure";
import { formatRupiah } from "../core/format";
import { isRecord, num, text } from "../core/wire";
import { printingOf } from "../receipts/printing";
import { beforeAbandoning, withSession, type EarlierCall } from "../shell/moneyCalls";
import type { SettleOptions, Shell } from "../shell/shellStore";
import type { CartLine } from "./cart";

/** What a sale acts on: its cart lines, one by one, so that an identical new cart is a new sale. */
export function cartSubject(lines: readonly CartLine[]): string {
  return lines.map((l) => l.cartId).join("\n");
}

/** The cart lines a sale's subject names. */
export function subjectLines(subject: string): string[] {
  return subject === "" ? [] : subject.split("\n");
}

export function describeSale(stored: Intent): string {
  const record = isRecord(stored.request) ? stored.request : {};
  const products = Array.isArray(record.products) ? (record.products as unknown[]) : [];
  const total = products.reduce<number>((sum, p) => sum + (isRecord(p) ? num(p.subtotal) : 0), 0);
  return `Penjualan ${formatRupiah(total)} · ${products.length} item`;
}

/** The receipt of a stored sale, from the answer's sale id. */
export async function printAfterSale(shell: Shell, stored: StoredSale): Promise<void> {
  const { actions } = shell;
  const { reference, saleId } = stored;
  const printing = printingOf(shell);
  const printer = printing.store.getState().printer;
  if (printer === "") {
    actions.showNotice(`Penjualan berhasil${reference ? ` · ${reference}` : ""}. Printer belum dipilih.`);
    return;
  }
  if (saleId === "") {
    actions.showNotice(`Penjualan ${reference} tersimpan, tetapi ID penjualan untuk mencetak tidak diterima server.`);
    return;
  }
  actions.showNotice(`Penjualan ${reference} tersimpan · menyiapkan struk…`);
  await printing.printSaleById(saleId, printer);
}

const products = (request: unknown): Record<string, unknown>[] =>
  isRecord(request) && Array.isArray(request.products) ? (request.products as unknown[]).filter(isRecord) : [];

/**
 * The cart once a stored sale's or hold's lines have left it, by what was
 * sent: a line whose quantity grew since keeps the difference, a line added
 * since stays.
 */
export function remainingAfter(cart: readonly CartLine[], sent: Pick<Intent, "subject" | "request">): CartLine[] {
  const ids = subjectLines(sent.subject);
  const sold = products(sent.request);
  return cart.flatMap((line) => {
    const at = ids.indexOf(line.cartId);
    if (at < 0) return [line];
    const record = sold[at];
    if (record === undefined) return [];
    // In the base unit, so a unit changed since is still compared rightly.
    const per = num(line.konversi) || 1;
    const left = line.qty * per - num(record.quantity) * (num(record.konversi) || 1);
    if (!(left > 1e-9)) return [];
    return [{ ...line, qty: Math.round((left / per) * 1000) / 1000 }];
  });
}

/** "{n} item" of a request's products. */
export const itemsText = (request: unknown) => `${products(request).length} item`;

/**
 * A stored sale or hold: what it sent leaves the cart of its store host
 * together with the intent's end (see remainingAfter).
 */
export async function settleLinesOf(shell: Shell, intent: Intent, what: string, options: SettleOptions): Promise<void> {
  try {
    await shell.actions.settleCartLines(intent, (cart) => remainingAfter(cart, intent), options);
  } catch (failure) {
    shell.actions.showNotice(`${what} tersimpan, tetapi cart lokal gagal diperbarui: ${failureTextOr(failure, "SQLite error")}`);
  }
}

/** Whether the cart at hand still holds lines (the rest after an earlier attempt took its own). */
export function remainingText(shell: Shell): string {
  const left = shell.store.getState().cart.length;
  return left > 0 ? ` ${left} item tetap di keranjang sebagai transaksi baru; periksa lalu proses lagi.` : "";
}

/** The sale call without the sale at hand: sending, checking and reporting an earlier attempt. */
export function saleCall(shell: Shell): EarlierCall<StoredSale> {
  const { actions } = shell;
  return {
    kind: "sale",
    send: (request, key) =>
      withSession(shell, (session) => apiSubmitSale(session, { ...(request as SaleRecord), idempotencyKey: key })),
    describe: describeSale,
    settle: (intent) =>
      settleLinesOf(shell, intent, "Penjualan", {
        // The open order it retired is no longer the cart's.
        dropOrderLink:
          text(isRecord(intent.request) ? intent.request.deleteId : "") === (shell.store.getState().heldOrderId ?? ""),
      }),
    check: { label: "Periksa daftar penjualan", run: () => void actions.openSideLayer("sales") },
    // An earlier sale sent again reports itself: its receipt, and what of the cart at hand is left to sell.
    async done(result: IntentResult<StoredSale>) {
      if (result.status === "success") {
        actions.closeDialog("payment");
        await printAfterSale(shell, result.answer);
        const left = remainingText(shell);
        if (left !== "") actions.showNotice(`Penjualan sebelumnya (${itemsText(result.intent.request)}) tersimpan.${left}`);
        return;
      }
      if (result.status !== "busy") actions.showNotice(saleFailureText(result));
    },
  };
}

export function saleFailureText(result: IntentResult): string {
  return intentFailureText(result, "Penjualan gagal disimpan.");
}

/**
 * Before the cart leaves the counter (cleared or held): an unknown sale of it
 * is asked about first. `proceed` gets the sale the cashier chose to go past,
 * to be set aside only once the cart has really left.
 */
export function beforeCartLeaves(shell: Shell, proceed: (passed: Intent | null) => void): void {
  void beforeAbandoning(shell, "sale", saleCall(shell), proceed, { keepOnGoOn: true });
}

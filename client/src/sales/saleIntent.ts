// The sale as a money call: what identifies it, how it is sent, described,
// checked and reported, shared by checkout and by the cart's own commands
// (clearing or holding a cart asks about an unknown sale first).
import { apiSubmitSale, type SaleRecord, type StoredSale } from "../core/api/sales";
import { intentFailureText, type Intent, type IntentResult } from "../core/intents";
import { failureTextOr } from "../core/failure";
import { formatRupiah } from "../core/format";
import { isRecord, num } from "../core/wire";
import { printingOf } from "../receipts/printing";
import { beforeAbandoning, withSession, type EarlierCall } from "../shell/moneyCalls";
import type { Shell } from "../shell/shellStore";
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

/**
 * A stored sale or hold: its lines, where they still are on the counter,
 * leave it together with the intent's end; none there, the intent just ends.
 */
export async function settleLinesOf(
  shell: Shell,
  intent: Intent,
  what: string,
  options: { keepCustomer?: boolean },
): Promise<void> {
  const ids = subjectLines(intent.subject);
  if (!shell.store.getState().cart.some((l) => ids.includes(l.cartId))) {
    await shell.intents.abandon(intent);
    return;
  }
  try {
    await shell.actions.settleCartLines(intent, ids, options);
  } catch (failure) {
    shell.actions.showNotice(`${what} tersimpan, tetapi cart lokal gagal diperbarui: ${failureTextOr(failure, "SQLite error")}`);
  }
}

/** The sale call without the sale at hand: sending, checking and reporting an earlier attempt. */
export function saleCall(shell: Shell): EarlierCall<StoredSale> {
  const { actions } = shell;
  return {
    kind: "sale",
    send: (request, key) =>
      withSession(shell, (session) => apiSubmitSale(session, { ...(request as SaleRecord), idempotencyKey: key })),
    describe: describeSale,
    settle: (intent) => settleLinesOf(shell, intent, "Penjualan", {}),
    check: { label: "Periksa daftar penjualan", run: () => void actions.openSideLayer("sales") },
    // An earlier sale sent again: the cart at hand stays as it is.
    async done(result: IntentResult<StoredSale>) {
      if (result.status === "success") {
        await printAfterSale(shell, result.answer);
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

// Printing: the printer choice, sale receipts by id (after a sale and on
// reprint), the register summary with its text fallback, the cash drawer.
// Inside the host the picture comes from the host's receipt renderer; in a
// plain browser printing opens the browser's print dialog.
import { createStore, type StoreApi } from "zustand/vanilla";
import { apiGetSalePrintData } from "../core/api/sales";
import { StoreFailure } from "../core/failure";
import { HostFailure } from "../core/host";
import { platform } from "../core/platform";
import { readLocal, writeLocal } from "../core/webStorage";
import { isRecord, text } from "../core/wire";
import type { Shell } from "../shell/shellStore";
import {
  paperOf,
  printerKey,
  receiptFromPrintData,
  saleReceiptLayout,
  storedPaper,
  summaryLayout,
  summaryText,
  type SaleReceipt,
  type SummaryInput,
} from "./layout";
import { perShell } from "../shell/perShell";

export const browserPrinter = "Preview browser (mode pengembangan)";

/** The operation's result, or a failure with `message` when `ms` pass first. The operation is not cancelled. */
export function withTimeout<T>(operation: Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(message)), ms);
    operation.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (failure: unknown) => {
        clearTimeout(timer);
        reject(failure instanceof Error && !(failure instanceof HostFailure) ? failure : new PrintFailure(failure));
      },
    );
  });
}

/** A failure the host reported: its own text is not for the cashier. */
export class PrintFailure extends Error {
  constructor(readonly detail: unknown) {
    super("");
  }
}

/** The client's own failures and the store's show their message; the host's do not. */
function clientMessage(failure: unknown): string {
  if (failure instanceof HostFailure || (failure instanceof StoreFailure && failure.byHost)) return "";
  return failure instanceof Error && !(failure instanceof PrintFailure) ? failure.message : "";
}

export async function listPrinters(): Promise<string[]> {
  if (!platform().insideHost) return [browserPrinter];
  const names: unknown = await platform().printers.list();
  return Array.isArray(names) ? names.filter((n): n is string => typeof n === "string") : [];
}

export async function renderReceiptPicture(receipt: SaleReceipt): Promise<string> {
  const { width } = paperOf(receipt.paper);
  return withTimeout(
    platform().printers.renderPicture(saleReceiptLayout(receipt), width),
    12000,
    "Render gambar struk tidak selesai.",
  );
}

export async function printSaleReceipt(printer: string, receipt: SaleReceipt): Promise<void> {
  if (!platform().insideHost) {
    window.print();
    return;
  }
  const picture = await renderReceiptPicture(receipt);
  await withTimeout(platform().printers.printImage(printer, picture), 15000, "Printer gambar tidak merespons.");
}

export async function printRegisterSummary(printer: string, input: SummaryInput): Promise<void> {
  const content = summaryText(input);
  if (!platform().insideHost) {
    window.print();
    return;
  }
  try {
    const picture = await platform().printers.renderPicture(summaryLayout(input), paperOf(input.paper).width);
    await platform().printers.printImage(printer, picture);
  } catch {
    await platform().printers.printText(printer, content);
  }
}

export async function openCashDrawer(printer: string): Promise<void> {
  if (!platform().insideHost) throw new Error("Cash drawer hanya tersedia di aplikasi desktop.");
  try {
    await platform().printers.openDrawer(printer);
  } catch (failure) {
    throw failure instanceof Error && !(failure instanceof HostFailure) ? failure : new PrintFailure(failure);
  }
}

export interface PrintingState {
  printer: string;
  printers: string[];
  /** The sale whose receipt is being printed. */
  printing: string | null;
}

export interface Printing {
  store: StoreApi<PrintingState>;
  choosePrinter(name: string): void;
  reloadPrinters(): Promise<void>;
  printSaleById(saleId: string, printer?: string): Promise<boolean>;
  testDrawer(): Promise<void>;
}

export const printingOf = perShell(createPrinting);

export function createPrinting(shell: Shell): Printing {
  const { actions } = shell;
  const store = createStore<PrintingState>()(() => ({ printer: readLocal(printerKey) ?? "", printers: [], printing: null }));
  const get = store.getState;
  const set = store.setState;

  const printing: Printing = {
    store,
    choosePrinter(name) {
      set({ printer: name });
      writeLocal(printerKey, name);
    },
    async reloadPrinters() {
      try {
        set({ printers: await listPrinters() });
      } catch (failure) {
        actions.showNotice(clientMessage(failure) || "Gagal membaca printer.");
      }
    },
    async printSaleById(saleId, printer = get().printer) {
      const session = shell.store.getState().session;
      if (printer === "") {
        actions.showNotice("Pilih printer pada Pengaturan POS terlebih dahulu.");
        return false;
      }
      if (!session) return false;
      set({ printing: saleId });
      try {
        const data = await apiGetSalePrintData(session, saleId);
        const reference = text(isRecord(data.inv) ? data.inv.reference_no : "");
        actions.showNotice(`Data struk ${reference} siap · merender gambar…`);
        const receipt = receiptFromPrintData(data, shell.store.getState().config, storedPaper());
        await printSaleReceipt(printer, receipt);
        actions.showNotice(`Struk ${reference} berhasil dikirim ke printer.`);
        return true;
      } catch (failure) {
        actions.showNotice(`Cetak gagal: ${clientMessage(failure) || "Gagal mencetak transaksi."}`);
        return false;
      } finally {
        set({ printing: null });
      }
    },
    async testDrawer() {
      try {
        await openCashDrawer(get().printer);
        actions.showNotice("Cash drawer dibuka.");
      } catch (failure) {
        actions.showNotice(clientMessage(failure));
      }
    },
  };
  return printing;
}

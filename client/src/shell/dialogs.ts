// Every modal dialog of the client in drawing order: a later row is drawn in
// front of an earlier one, and Escape looks for the latest open row. Rows are
// data only; each dialog's view is one of the shell's parts.

/** Busy flags of the dialogs and screens that own them. */
export type BusyFlag =
  | "holdSaving"
  | "deleteOpenOrder"
  | "openOrders"
  | "expenseSaving"
  | "customerSaving"
  | "registerAction"
  | "paymentSaving"
  | "cartCorrection"
  | "saleDetailLoading"
  | "salePaymentBusy";

export const dialogOrder = [
  { id: "newExpense", headerClose: true, closesOnBackdrop: true, busy: "expenseSaving" },
  { id: "saleDetail", headerClose: true, closesOnBackdrop: true, busy: "saleDetailLoading" },
  { id: "proofViewer", headerClose: true, closesOnBackdrop: true },
  { id: "salePayment", headerClose: true, closesOnBackdrop: true, busy: "salePaymentBusy" },
  { id: "barcodeScanner", headerClose: true, closesOnBackdrop: true },
  { id: "holdConfirm", headerClose: false, closesOnBackdrop: true },
  { id: "clearCartConfirm", headerClose: false, closesOnBackdrop: true },
  { id: "deleteLineConfirm", headerClose: false, closesOnBackdrop: true },
  { id: "logoutConfirm", headerClose: false, closesOnBackdrop: true },
  { id: "saleNotes", headerClose: true, closesOnBackdrop: true },
  { id: "updateAvailable", headerClose: false, closesOnBackdrop: false },
  { id: "addRegisterCash", headerClose: true, closesOnBackdrop: true, busy: "registerAction" },
  { id: "registerGate", headerClose: false, closesOnBackdrop: false },
  { id: "closeRegister", headerClose: true, closesOnBackdrop: true, busy: "registerAction" },
  { id: "newCustomer", headerClose: true, closesOnBackdrop: true, busy: "customerSaving" },
  { id: "printerDevice", headerClose: true, closesOnBackdrop: true },
  { id: "lineEditor", headerClose: true, closesOnBackdrop: true },
  { id: "warehouseBiller", headerClose: true, closesOnBackdrop: true },
  { id: "openOrders", headerClose: true, closesOnBackdrop: true },
  { id: "deleteOpenOrderConfirm", headerClose: false, closesOnBackdrop: true },
  { id: "outbox", headerClose: true, closesOnBackdrop: true },
  { id: "sessionExpired", headerClose: false, closesOnBackdrop: false },
  // Not closed while the sale is on its way: the cart must not change under it.
  { id: "payment", headerClose: true, closesOnBackdrop: false, busy: "paymentSaving" },
  // Asked from the payment dialog and the money dialogs: drawn in front of them.
  { id: "intentUnknown", headerClose: true, closesOnBackdrop: false },
] as const satisfies readonly { id: string; headerClose: boolean; closesOnBackdrop: boolean; busy?: BusyFlag }[];

export type DialogId = (typeof dialogOrder)[number]["id"];

export interface DialogRow {
  id: DialogId;
  /** The header holds a close button (what Escape presses). */
  headerClose: boolean;
  /** A press on the dimmed backdrop closes it, unless it is busy. */
  closesOnBackdrop: boolean;
  /** While this flag is set neither Escape nor the backdrop closes it. */
  busy?: BusyFlag;
}

export const dialogRows: ReadonlyMap<DialogId, DialogRow & { rank: number }> = new Map(
  dialogOrder.map((row: DialogRow, rank) => [row.id, { ...row, rank }]),
);

/** The dialog is busy: its close button is disabled, and Escape and the backdrop leave it open. */
export function dialogBusy(id: DialogId, busy: Partial<Record<BusyFlag, boolean>>): boolean {
  const flag = dialogRows.get(id)?.busy;
  return flag !== undefined && busy[flag] === true;
}

/** The open dialogs in drawing order, back to front. */
export function inDrawingOrder(open: Iterable<DialogId>): DialogId[] {
  return [...new Set(open)].sort((a, b) => (dialogRows.get(a)?.rank ?? 0) - (dialogRows.get(b)?.rank ?? 0));
}

/** The open dialog drawn in front, or null. */
export function frontDialog(open: Iterable<DialogId>): DialogId | null {
  return inDrawingOrder(open).at(-1) ?? null;
}

/** Drawn in front of the notice: the payment-proof viewer, and the session-expired overlay in front of everything. */
export const overlayDialogs: ReadonlySet<DialogId> = new Set(["proofViewer", "sessionExpired"]);

// The view of each dialog that exists: one entry per dialog. Order, backdrop
// and Escape behaviour are the rows of dialogs.ts.
import type { ComponentType } from "react";
import { AddRegisterCash, CloseRegister } from "../backoffice/RegisterDialogs";
import { NewExpense } from "../backoffice/NewExpense";
import { RegisterGate } from "../backoffice/RegisterGate";
import { ProofViewer, SaleDetailDialog, SalePaymentDialog } from "../backoffice/SaleDialogs";
import { PrinterDialog } from "../receipts/PrinterDialog";
import { BarcodeScanner } from "../sales/BarcodeScanner";
import { ClearCartConfirm, DeleteLineConfirm } from "../sales/CartConfirms";
import { DeleteOpenOrderConfirm, HoldConfirm, OpenOrders } from "../sales/HeldOrders";
import { LineEditor } from "../sales/LineEditor";
import { NewCustomer } from "../sales/NewCustomer";
import { OutboxDialog } from "../sales/Outbox";
import { PaymentDialog } from "../sales/PaymentDialog";
import { SaleNotes } from "../sales/SaleNotes";
import { WarehouseBiller } from "../sales/WarehouseBiller";
import { ConfirmLogout } from "./ConfirmLogout";
import { IntentUnknown } from "./IntentUnknown";
import type { DialogId } from "./dialogs";
import { SessionExpired } from "./SessionExpired";
import { UpdateDialog } from "./UpdateDialog";

export const dialogViews: Partial<Record<DialogId, ComponentType>> = {
  logoutConfirm: ConfirmLogout,
  registerGate: RegisterGate,
  sessionExpired: SessionExpired,
  clearCartConfirm: ClearCartConfirm,
  deleteLineConfirm: DeleteLineConfirm,
  lineEditor: LineEditor,
  newCustomer: NewCustomer,
  warehouseBiller: WarehouseBiller,
  barcodeScanner: BarcodeScanner,
  saleNotes: SaleNotes,
  payment: PaymentDialog,
  holdConfirm: HoldConfirm,
  openOrders: OpenOrders,
  deleteOpenOrderConfirm: DeleteOpenOrderConfirm,
  printerDevice: PrinterDialog,
  addRegisterCash: AddRegisterCash,
  closeRegister: CloseRegister,
  newExpense: NewExpense,
  updateAvailable: UpdateDialog,
  saleDetail: SaleDetailDialog,
  proofViewer: ProofViewer,
  salePayment: SalePaymentDialog,
  intentUnknown: IntentUnknown,
  outbox: OutboxDialog,
};

/** Drawn in front of everything, the notice included. */
export const overlayDialogs: ReadonlySet<DialogId> = new Set(["sessionExpired"]);

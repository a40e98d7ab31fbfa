// The composition root: each area's screens, dialogs and layers in the
// shell's tables. The shell knows no area; this is the one place that
// knows them all.
import { ExpensesCount, ExpensesLayer } from "../backoffice/ExpensesLayer";
import { NewExpense } from "../backoffice/NewExpense";
import { AddRegisterCash, CloseRegister } from "../backoffice/RegisterDialogs";
import { RegisterGate } from "../backoffice/RegisterGate";
import { RegisterLayer, RegisterLayerHeader } from "../backoffice/RegisterLayer";
import { ProofViewer, SaleDetailDialog, SalePaymentDialog } from "../backoffice/SaleDialogs";
import { SalesCount, SalesLayer } from "../backoffice/SalesLayer";
import { PrinterDialog } from "../receipts/PrinterDialog";
import { BarcodeScanner } from "../sales/BarcodeScanner";
import { ClearCartConfirm, DeleteLineConfirm } from "../sales/CartConfirms";
import { CashierScreen } from "../sales/CashierScreen";
import { CatalogLayer } from "../sales/CatalogLayer";
import { DeleteOpenOrderConfirm, HoldConfirm, OpenOrders } from "../sales/HeldOrders";
import { LineEditor } from "../sales/LineEditor";
import { NewCustomer } from "../sales/NewCustomer";
import { OutboxDialog } from "../sales/Outbox";
import { PaymentDialog } from "../sales/PaymentDialog";
import { SaleNotes } from "../sales/SaleNotes";
import { WarehouseBiller } from "../sales/WarehouseBiller";
import { ConfirmLogout } from "../shell/ConfirmLogout";
import { IntentUnknown } from "../shell/IntentUnknown";
import type { ShellParts } from "../shell/parts";
import { SessionExpired } from "../shell/SessionExpired";
import { UpdateDialog } from "../shell/UpdateDialog";
import { AreaCommands } from "./AreaCommands";
import { runServices } from "./services";
import { SettingsLayer } from "./SettingsLayer";

function CashierView() {
  return (
    <>
      <AreaCommands />
      <CashierScreen />
    </>
  );
}

export const appParts: ShellParts = {
  CashierScreen: CashierView,
  layerScreens: {
    catalog: CatalogLayer,
    sales: SalesLayer,
    expenses: ExpensesLayer,
    settings: SettingsLayer,
    register: RegisterLayer,
  },
  layerHeaders: {
    sales: SalesCount,
    expenses: ExpensesCount,
    register: RegisterLayerHeader,
  },
  dialogViews: {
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
  },
  run: runServices,
};

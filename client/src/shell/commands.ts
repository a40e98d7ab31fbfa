// Every command the key table, the checkout bar and the screens may run, by
// name. The areas register handlers under these names; a name that is not
// here does not compile, so a typo cannot silently drop a key or a button.
import type { DialogId } from "./dialogs";

export const commandNames = [
  // shell
  "layers.close",
  "layer.toggle",
  "register.layer",
  "search.focus",
  "fullscreen.toggle",
  "logout.ask",
  "logout.cancel",
  "logout",
  "dialog.close",
  "button.press",
  "intentUnknown.enter",
  "ignore",
  "relogin.submit",
  // counter
  "search.clearResults",
  "search.scan",
  "customer.clear",
  "customer.save",
  "cart.correct",
  "cart.pick",
  "cart.quantity",
  "lineEditor.open",
  "lineEditor.unit",
  "lineEditor.quantity",
  "lineEditor.save",
  "deleteLine.ask",
  "deleteLine.confirm",
  "deleteLine.cancel",
  "clearCart.ask",
  "clearCart.confirm",
  "clearCart.cancel",
  "warehouseBiller.open",
  "scanner.open",
  "printer.open",
  // checkout and held orders
  "payment.open",
  "payment.submit",
  "payment.addRow",
  "payment.quickCash",
  "notes.open",
  "hold.ask",
  "hold.confirm",
  "hold.cancel",
  "openOrders.open",
  "openOrders.move",
  "openOrders.resume",
  "deleteOpenOrder.confirm",
  "deleteOpenOrder.cancel",
  // sales history
  "saleDetail.print",
  "saleDetail.share",
  "saleDetail.pay",
  "salePayment.save",
  "salePayment.checkMutation",
  // register and expenses
  "register.open",
  "register.close",
  "expense.new",
  "expense.save",
  "expense.close",
] as const;

/** A command's name: one of the list, or a dialog's own close (what Escape and the backdrop run first). */
export type CommandName = (typeof commandNames)[number] | `${DialogId}.close`;

export type Command = (arg?: string | number) => void;

export type CommandMap = Partial<Record<CommandName, Command>>;

// The window's key table: rules as data, tried in order, and one pure
// resolver. The listener (keyboard.ts) feeds it the key and a snapshot of
// the screen; the areas register the commands by name.
import { catalogue, entryOf, pressOf, type CatalogueEntry } from "./commandCatalogue";
import type { CommandName } from "./commands";
import { dialogBusy, dialogRows, frontDialog, type BusyFlag, type DialogId } from "./dialogs";
import type { SideLayer } from "./layers";

export interface KeyInput {
  /** KeyboardEvent.key in lower case: "escape", "enter", "f5", "+", "a"… */
  key: string;
  /** KeyboardEvent.code: tells the keypad's plus and minus apart. */
  code: string;
  ctrl: boolean;
  alt: boolean;
  meta: boolean;
  repeat: boolean;
  composing: boolean;
}

export type { BusyFlag } from "./dialogs";

export interface KeyFocus {
  editable: boolean;
  /** A field that takes any text ("SN-001"), not one of digits only. */
  freeText: boolean;
  productSearch: boolean;
  button: boolean;
  select: boolean;
  textArea: boolean;
  fileInput: boolean;
  inCartList: boolean;
  /** The dialog the focus is in, or null (the cashier screen, a side layer, nothing). */
  dialog: DialogId | null;
}

export interface KeyContext {
  focus: KeyFocus;
  dialogs: readonly DialogId[];
  sideLayer: SideLayer | null;
  cartCount: number;
  searchText: string;
  searchResults: number;
  busy: Partial<Record<BusyFlag, boolean>>;
  /** The payment dialog's "Proses Pembayaran" is enabled. */
  paymentCanSubmit: boolean;
  /** The line editor holds a nominal (money-amount) line. */
  lineEditorNominal: boolean;
}

export type Resolved =
  | { pass: true }
  | {
      pass: false;
      command: CommandName;
      arg?: string | number;
      /** The default is suppressed but the event still reaches the focused element. */
      passOn: boolean;
    };

interface Rule {
  key: (k: KeyInput) => boolean;
  when: (c: KeyContext, k: KeyInput) => boolean;
  /** A command name, or the command chosen from the key and the context. */
  command: CommandName | ((c: KeyContext, k: KeyInput) => Resolved);
  passOn?: boolean;
  arg?: (k: KeyInput) => string | number | undefined;
}

const fKeys = new Set(Array.from({ length: 12 }, (_, i) => `f${i + 1}`));
const isFKey = (k: KeyInput) => fKeys.has(k.key);
const is =
  (name: string) =>
  (k: KeyInput): boolean =>
    k.key === name;
const plain = (k: KeyInput) => !k.ctrl && !k.alt && !k.meta;
const isPlus = (k: KeyInput) => k.key === "+" || k.code === "NumpadAdd";
const isMinus = (k: KeyInput) => k.key === "-" || k.code === "NumpadSubtract";
const isUpDown = (k: KeyInput) => k.key === "arrowup" || k.key === "arrowdown";
const step = (k: KeyInput) => (k.key === "arrowup" ? -1 : 1);

const open = (c: KeyContext, id: DialogId) => c.dialogs.includes(id);
const none = (c: KeyContext) => c.dialogs.length === 0;
const busy = (c: KeyContext, flag: BusyFlag) => c.busy[flag] === true;
const once = (k: KeyInput) => !k.repeat;
const overlay = (c: KeyContext) => open(c, "sessionExpired");
/** The dialog in front: the session-expired overlay is drawn over every other. */
const topDialog = (c: KeyContext) => (overlay(c) ? "sessionExpired" : frontDialog(c.dialogs));
/** The focus is on a button of the dialog in front: a plain Enter is that button's. */
const onTopButton = (c: KeyContext) => c.focus.button && c.focus.dialog !== null && c.focus.dialog === topDialog(c);
/** Enter with Ctrl, Alt or Meta is a command's key, never a press of the focused button. */
const plainEnter = (k: KeyInput) => k.key === "enter" && plain(k);
/** The focus is inside the dialog, and the dialog is in front. */
const focusIn = (c: KeyContext, id: DialogId) => c.focus.dialog === id && topDialog(c) === id;
const orderSteps: Readonly<Record<string, number>> = { arrowup: -1, arrowleft: -1, arrowdown: 1, arrowright: 1 };
/** The dialog is the one in front: its Enter rule acts, never one of a dialog behind it. */
const front = (c: KeyContext, id: DialogId) => topDialog(c) === id;
const pass = (): Resolved => ({ pass: true });
/** Handled by doing nothing: the default is suppressed and the key goes no further. */
const ignored: CommandName = "ignore";

function handled(command: CommandName, arg?: string | number, passOn = false): Resolved {
  return arg === undefined ? { pass: false, command, passOn } : { pass: false, command, arg, passOn };
}

/** Escape, after the search results: confirmations first, then the dialog in front, else the side layers. */
function escapeChain(c: KeyContext): Resolved {
  const close = (command: CommandName, arg?: string) => handled(command, arg, true);
  // Nothing behind the overlay closes but the side layers.
  if (overlay(c)) return close("layers.close");
  if (open(c, "holdConfirm") && !busy(c, "holdSaving")) return close("hold.cancel");
  if (open(c, "clearCartConfirm")) return close("clearCart.cancel");
  if (open(c, "deleteLineConfirm")) return close("deleteLine.cancel");
  if (open(c, "deleteOpenOrderConfirm") && !busy(c, "deleteOpenOrder")) return close("deleteOpenOrder.cancel");
  if (open(c, "logoutConfirm")) return close("logout.cancel");
  const front = frontDialog(c.dialogs);
  if (front !== null && dialogRows.get(front)?.headerClose === true && !open(c, "registerGate")) {
    // A busy dialog's close button is disabled: pressing it does nothing.
    return dialogBusy(front, c.busy) ? close(ignored) : close("dialog.close", front);
  }
  return close("layers.close");
}

/** The keys of a catalogued command, and the argument each press gives it. */
function keysOf(command: CommandName, entryArg?: string): Pick<Rule, "key" | "arg"> & { command: CommandName } {
  const entry = entryOf(command, entryArg);
  return {
    command,
    key: (k) => pressOf(entry, k) !== undefined,
    arg: (k) => pressOf(entry, k)?.arg ?? entry.arg,
  };
}

const submitKey = keysOf("payment.submit");

// The F-key map: the catalogue's commands that a plain F-key runs.
const fKeyEntries: readonly CatalogueEntry[] = catalogue.filter((e) => e.presses?.some((p) => p.key && fKeys.has(p.key)));

/** A catalogued command's result for a press, or undefined. */
function catalogued(entries: readonly CatalogueEntry[], k: KeyInput): Resolved | undefined {
  for (const entry of entries) {
    const press = pressOf(entry, k);
    if (press) return handled(entry.command, press.arg ?? entry.arg);
  }
  return undefined;
}

/** The rules in the order they are tried; the first that matches handles the key. */
export const keyRules: readonly Rule[] = [
  // The overlay first: Enter in it is its own "Masuk Kembali" (or its focused
  // button's), with any modifier, so that nothing of the gate or the dialogs
  // behind it runs against the dead session; its other keys are its fields'.
  {
    key: is("enter"),
    when: overlay,
    command: (c, k) => handled(k.repeat ? ignored : onTopButton(c) && plain(k) ? "button.press" : "relogin.submit"),
  },
  { key: (k) => k.key !== "escape", when: overlay, command: pass },
  {
    key: is("escape"),
    when: (c) => c.focus.productSearch && c.searchResults > 0,
    command: "search.clearResults",
    passOn: true,
  },
  { key: is("escape"), when: () => true, command: (c) => escapeChain(c) },
  // Held down, Enter saves and confirms once: its repeats in a dialog do nothing.
  { key: is("enter"), when: (c, k) => !none(c) && k.repeat, command: ignored },
  // The payment dialog submits by Ctrl+Enter only, from any focus (a quick-cash
  // button included); any other Enter does nothing there, whatever has the
  // focus (a scanner typing into an amount box).
  {
    key: is("enter"),
    when: (c) => topDialog(c) === "payment",
    command: (c, k) => handled(submitKey.key(k) && c.paymentCanSubmit ? "payment.submit" : ignored),
  },
  // The question about an earlier attempt: Enter never goes on as a new transaction.
  { key: plainEnter, when: (c, k) => topDialog(c) === "intentUnknown" && once(k), command: "intentUnknown.enter" },
  // Enter on a focused button of the dialog in front is that button's ("Batal" cancels).
  { key: plainEnter, when: (c) => !none(c) && onTopButton(c), command: "button.press" },
  { key: is("enter"), when: (c, k) => front(c, "holdConfirm") && !busy(c, "holdSaving") && once(k), command: "hold.confirm" },
  { key: is("enter"), when: (c, k) => front(c, "clearCartConfirm") && once(k), command: "clearCart.confirm" },
  { key: is("enter"), when: (c, k) => front(c, "deleteLineConfirm") && once(k), command: "deleteLine.confirm" },
  {
    key: is("enter"),
    when: (c, k) => front(c, "deleteOpenOrderConfirm") && !busy(c, "deleteOpenOrder") && once(k),
    command: "deleteOpenOrder.confirm",
  },
  { key: is("enter"), when: (c, k) => front(c, "logoutConfirm") && once(k), command: "logout" },
  {
    key: is("enter"),
    when: (c, k) => front(c, "newExpense") && !busy(c, "expenseSaving") && !c.focus.textArea && !c.focus.select && once(k),
    command: "expense.save",
  },
  {
    key: is("enter"),
    when: (c, k) => front(c, "newCustomer") && !busy(c, "customerSaving") && !c.focus.textArea && !c.focus.select && once(k),
    command: "customer.save",
  },
  {
    key: is("enter"),
    when: (c, k) => front(c, "registerGate") && !busy(c, "registerAction") && once(k),
    command: "register.open",
  },
  {
    key: is("enter"),
    when: (c, k) => front(c, "closeRegister") && !busy(c, "registerAction") && !c.focus.textArea && once(k),
    command: "register.close",
  },
  // Keys owned by dialogs, where the focus is in them.
  {
    ...keysOf("saleDetail.print"),
    when: (c) => focusIn(c, "saleDetail") && !busy(c, "saleDetailLoading"),
    command: (_c, k) => handled(k.repeat ? ignored : "saleDetail.print"),
  },
  {
    ...keysOf("saleDetail.share"),
    when: (c) => focusIn(c, "saleDetail") && !busy(c, "saleDetailLoading"),
    command: (_c, k) => handled(k.repeat ? ignored : "saleDetail.share"),
  },
  {
    ...keysOf("saleDetail.pay"),
    when: (c) => focusIn(c, "saleDetail") && !busy(c, "saleDetailLoading"),
    command: (_c, k) => handled(k.repeat ? ignored : "saleDetail.pay"),
  },
  {
    ...keysOf("salePayment.checkMutation"),
    when: (c, k) => focusIn(c, "salePayment") && once(k),
    command: "salePayment.checkMutation",
  },
  {
    ...keysOf("salePayment.save"),
    when: (c) => focusIn(c, "salePayment") && !c.focus.button && !c.focus.select && !c.focus.textArea && !c.focus.fileInput,
    // Loading or saving, Enter does nothing (a form would send itself again).
    command: (c, k) => handled(k.composing || busy(c, "salePaymentBusy") ? ignored : "salePayment.save"),
  },
  {
    key: (k) => plain(k) && k.key in orderSteps,
    when: (c) => focusIn(c, "openOrders") && !busy(c, "openOrders"),
    command: "openOrders.move",
    arg: (k) => orderSteps[k.key] ?? 0,
  },
  { key: plainEnter, when: (c) => focusIn(c, "openOrders") && !busy(c, "openOrders"), command: "openOrders.resume" },
  { ...keysOf("fullscreen.toggle"), when: none },
  { ...keysOf("clearCart.ask"), when: none },
  {
    ...keysOf("deleteLine.ask"),
    when: (c) => none(c) && c.cartCount > 0 && (!c.focus.editable || (c.focus.productSearch && c.searchText === "")),
  },
  { ...keysOf("cart.quantity"), when: none },
  { key: isUpDown, when: (c) => open(c, "lineEditor"), command: "lineEditor.unit", arg: step },
  {
    key: is("enter"),
    when: (c, k) => front(c, "lineEditor") && !c.focus.button && !c.focus.select && !k.composing && once(k),
    command: "lineEditor.save",
  },
  {
    key: (k) => isPlus(k) && plain(k),
    when: (c) => open(c, "lineEditor") && !c.lineEditorNominal && !c.focus.freeText,
    command: "lineEditor.quantity",
    arg: () => 1,
  },
  {
    key: (k) => isMinus(k) && plain(k),
    when: (c) => open(c, "lineEditor") && !c.lineEditorNominal && !c.focus.freeText,
    command: "lineEditor.quantity",
    arg: () => -1,
  },
  { key: is("f6"), when: (c) => open(c, "lineEditor"), command: "lineEditor.close" },
  { key: is("f7"), when: (c) => open(c, "holdConfirm") && !busy(c, "holdSaving"), command: "hold.cancel" },
  { key: is("f8"), when: (c) => open(c, "openOrders") && !busy(c, "openOrders"), command: "openOrders.close" },
  { key: is("f9"), when: (c) => open(c, "newExpense") && !busy(c, "expenseSaving"), command: "expense.close" },
  { key: is("f10"), when: (c) => open(c, "payment") && !busy(c, "paymentSaving"), command: "payment.close" },
  { ...keysOf("payment.addRow"), when: (c) => open(c, "payment") },
  { ...keysOf("payment.quickCash"), when: (c) => open(c, "payment") },
  {
    key: is("f11"),
    when: (c) =>
      c.sideLayer === "register" && !open(c, "registerGate") && !open(c, "closeRegister") && !busy(c, "registerAction"),
    command: "layers.close",
  },
  {
    ...keysOf("cart.pick"),
    when: (c) =>
      none(c) &&
      c.cartCount > 0 &&
      c.searchText.trim() === "" &&
      c.searchResults === 0 &&
      // A focused button (a line's "+", the checkout bar's) is not an editable element.
      (c.focus.productSearch || (!c.focus.editable && (c.focus.inCartList || c.sideLayer === null))),
  },
  // A dialog is modal: Enter never reaches a button behind the one in front,
  // and Enter with Ctrl, Alt or Meta no focused button of a dialog.
  {
    key: is("enter"),
    when: (c, k) => !none(c) && c.focus.button && (c.focus.dialog !== topDialog(c) || !plain(k)),
    command: ignored,
  },
  { key: () => true, when: (c, k) => !none(c) || (c.focus.editable && !isFKey(k)), command: pass },
  {
    // F-keys act whatever field has the focus; with a modifier they stay the system's (Alt+F4).
    key: (k) => isFKey(k) && plain(k),
    when: () => true,
    command: (_c, k) => catalogued(fKeyEntries, k) ?? { pass: true },
  },
];

/** The place in the table of the rule that takes the key, or -1 (for tracing keys in development). */
export function ruleFor(input: KeyInput, context: KeyContext): number {
  return keyRules.findIndex((rule) => rule.key(input) && rule.when(context, input));
}

export function resolve(input: KeyInput, context: KeyContext): Resolved {
  for (const rule of keyRules) {
    if (!rule.key(input) || !rule.when(context, input)) continue;
    if (typeof rule.command === "function") return rule.command(context, input);
    return handled(rule.command, rule.arg?.(input), rule.passOn === true);
  }
  return { pass: true };
}

/** The key as the table names it. */
export function keyInputOf(event: KeyboardEvent): KeyInput {
  return {
    key: event.key.toLowerCase(),
    code: event.code,
    ctrl: event.ctrlKey,
    alt: event.altKey,
    meta: event.metaKey,
    repeat: event.repeat,
    composing: event.isComposing,
  };
}

/** What the focused element is, as the rules ask it. */
export function focusOf(element: Element | null): KeyFocus {
  const tag = element?.tagName.toLowerCase() ?? "";
  const type = tag === "input" ? ((element as HTMLInputElement).type || "text").toLowerCase() : "";
  const contentEditable = element instanceof HTMLElement && element.isContentEditable;
  const editable = tag === "input" || tag === "textarea" || tag === "select" || contentEditable;
  const numeric = ["numeric", "decimal"].includes(element?.getAttribute("inputmode") ?? "");
  const textTypes = ["text", "search", "email", "url", "tel", "password"];
  return {
    editable,
    freeText: tag === "textarea" || contentEditable || (textTypes.includes(type) && !numeric),
    productSearch: element?.getAttribute("data-key-role") === "product-search",
    button: tag === "button" || ["button", "submit", "reset"].includes(type),
    select: tag === "select",
    textArea: tag === "textarea",
    fileInput: type === "file",
    inCartList: element?.closest("[data-key-role='cart-list']") != null,
    dialog: (element?.closest("[data-dialog]")?.getAttribute("data-dialog") as DialogId | null | undefined) ?? null,
  };
}

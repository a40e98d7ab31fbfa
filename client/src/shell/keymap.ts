// The window's key table: rules as data, tried in order, and one pure
// resolver. The listener (keyboard.ts) feeds it the key and a snapshot of
// the screen; the areas register the commands by name.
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
  arg?: (k: KeyInput) => string | number;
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

const fKeyCommands: Record<string, [CommandName, string?]> = {
  f1: ["search.focus"],
  f2: ["customer.clear"],
  f3: ["layer.toggle", "catalog"],
  f4: ["layer.toggle", "sales"],
  f5: ["cart.correct"],
  f6: ["lineEditor.open"],
  f7: ["hold.ask"],
  f8: ["openOrders.open"],
  f9: ["expense.new"],
  f10: ["payment.open"],
  f11: ["register.layer"],
  f12: ["layer.toggle", "settings"],
};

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
    command: (c, k) => handled(k.ctrl && !k.alt && !k.meta && c.paymentCanSubmit ? "payment.submit" : ignored),
  },
  // The question about an earlier attempt: Enter never goes on as a new transaction.
  { key: is("enter"), when: (c) => topDialog(c) === "intentUnknown", command: "intentUnknown.enter" },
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
  { key: (k) => k.key === "f11" && k.alt, when: none, command: "fullscreen.toggle" },
  { key: (k) => k.key === "delete" && k.ctrl, when: none, command: "clearCart.ask" },
  {
    key: (k) => k.key === "delete" && !k.ctrl,
    when: (c) => none(c) && c.cartCount > 0 && (!c.focus.editable || (c.focus.productSearch && c.searchText === "")),
    command: "deleteLine.ask",
  },
  { key: (k) => k.ctrl && (isPlus(k) || k.key === "="), when: none, command: "cart.quantity", arg: () => 1 },
  { key: (k) => k.ctrl && isMinus(k), when: none, command: "cart.quantity", arg: () => -1 },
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
  { key: (k) => k.key === "a" && k.alt, when: (c) => open(c, "payment"), command: "payment.addRow" },
  {
    key: (k) => k.alt && /^[0-9]$/.test(k.key),
    when: (c) => open(c, "payment"),
    command: "payment.quickCash",
    arg: (k) => Number(k.key),
  },
  {
    key: is("f11"),
    when: (c) =>
      c.sideLayer === "register" && !open(c, "registerGate") && !open(c, "closeRegister") && !busy(c, "registerAction"),
    command: "layers.close",
  },
  {
    key: (k) => isUpDown(k) || k.key === "enter",
    when: (c) =>
      none(c) &&
      c.cartCount > 0 &&
      c.searchText.trim() === "" &&
      c.searchResults === 0 &&
      // A focused button (a line's "+", the checkout bar's) is not an editable element.
      (c.focus.productSearch || (!c.focus.editable && (c.focus.inCartList || c.sideLayer === null))),
    command: (_c, k) => (k.key === "enter" ? handled("lineEditor.open") : handled("cart.moveActive", step(k))),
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
    command: (_c, k) => {
      const entry = fKeyCommands[k.key];
      return entry ? handled(entry[0], entry[1]) : { pass: true };
    },
  },
];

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

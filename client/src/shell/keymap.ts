// The window's key table: rules as data, tried in order, and one pure
// resolver. The listener (keyboard.ts) feeds it the key and a snapshot of
// the screen; the areas register the commands by name.
import { dialogRows, frontDialog, type DialogId } from "./dialogs";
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

export interface KeyFocus {
  editable: boolean;
  productSearch: boolean;
  button: boolean;
  select: boolean;
  textArea: boolean;
  fileInput: boolean;
  inCartList: boolean;
}

/** Busy flags of the dialogs and screens that own them. */
export type BusyFlag =
  | "holdSaving"
  | "deleteOpenOrder"
  | "openOrders"
  | "expenseSaving"
  | "customerSaving"
  | "registerAction"
  | "paymentSaving"
  | "cartCorrection";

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
      command: string;
      arg?: string | number;
      /** The default is suppressed but the event still reaches the focused element. */
      passOn: boolean;
    };

interface Rule {
  key: (k: KeyInput) => boolean;
  when: (c: KeyContext, k: KeyInput) => boolean;
  /** A command name, or the command chosen from the key and the context. */
  command: string | ((c: KeyContext, k: KeyInput) => Resolved);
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

function handled(command: string, arg?: string | number, passOn = false): Resolved {
  return arg === undefined ? { pass: false, command, passOn } : { pass: false, command, arg, passOn };
}

/** Escape, after the search results: confirmations first, then the dialog in front, else the side layers. */
function escapeChain(c: KeyContext): Resolved {
  const close = (command: string, arg?: string) => handled(command, arg, true);
  if (open(c, "holdConfirm") && !busy(c, "holdSaving")) return close("hold.cancel");
  if (open(c, "clearCartConfirm")) return close("clearCart.cancel");
  if (open(c, "deleteLineConfirm")) return close("deleteLine.cancel");
  if (open(c, "deleteOpenOrderConfirm") && !busy(c, "deleteOpenOrder")) return close("deleteOpenOrder.cancel");
  if (open(c, "logoutConfirm")) return close("logout.cancel");
  const front = frontDialog(c.dialogs);
  if (front !== null && dialogRows.get(front)?.headerClose === true && !open(c, "registerGate")) {
    return close("dialog.close", front);
  }
  return close("layers.close");
}

const fKeyCommands: Record<string, [string, string?]> = {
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
  {
    key: is("escape"),
    when: (c) => c.focus.productSearch && c.searchResults > 0,
    command: "search.clearResults",
    passOn: true,
  },
  { key: is("escape"), when: () => true, command: (c) => escapeChain(c) },
  { key: is("enter"), when: (c, k) => open(c, "holdConfirm") && !busy(c, "holdSaving") && once(k), command: "hold.confirm" },
  { key: is("enter"), when: (c, k) => open(c, "clearCartConfirm") && once(k), command: "clearCart.confirm" },
  { key: is("enter"), when: (c, k) => open(c, "deleteLineConfirm") && once(k), command: "deleteLine.confirm" },
  {
    key: is("enter"),
    when: (c, k) => open(c, "deleteOpenOrderConfirm") && !busy(c, "deleteOpenOrder") && once(k),
    command: "deleteOpenOrder.confirm",
  },
  { key: is("enter"), when: (c, k) => open(c, "logoutConfirm") && once(k), command: "logout" },
  {
    key: is("enter"),
    when: (c, k) => open(c, "newExpense") && !busy(c, "expenseSaving") && !c.focus.textArea && !c.focus.select && once(k),
    command: "expense.save",
  },
  {
    key: is("enter"),
    when: (c, k) => open(c, "newCustomer") && !busy(c, "customerSaving") && !c.focus.textArea && !c.focus.select && once(k),
    command: "customer.save",
  },
  {
    key: is("enter"),
    when: (c, k) => open(c, "registerGate") && !busy(c, "registerAction") && once(k),
    command: "register.open",
  },
  {
    key: is("enter"),
    when: (c, k) => open(c, "closeRegister") && !busy(c, "registerAction") && !c.focus.textArea && once(k),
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
    when: (c, k) => open(c, "lineEditor") && !c.focus.button && !c.focus.select && !k.composing,
    command: "lineEditor.save",
  },
  {
    key: (k) => isPlus(k) && plain(k),
    when: (c) => open(c, "lineEditor") && !c.lineEditorNominal,
    command: "lineEditor.quantity",
    arg: () => 1,
  },
  {
    key: (k) => isMinus(k) && plain(k),
    when: (c) => open(c, "lineEditor") && !c.lineEditorNominal,
    command: "lineEditor.quantity",
    arg: () => -1,
  },
  { key: is("f6"), when: (c) => open(c, "lineEditor"), command: "lineEditor.close" },
  { key: is("f7"), when: (c) => open(c, "holdConfirm") && !busy(c, "holdSaving"), command: "hold.cancel" },
  { key: is("f8"), when: (c) => open(c, "openOrders") && !busy(c, "openOrders"), command: "openOrders.close" },
  { key: is("f9"), when: (c) => open(c, "newExpense") && !busy(c, "expenseSaving"), command: "expense.close" },
  { key: is("f10"), when: (c) => open(c, "payment") && !busy(c, "paymentSaving"), command: "payment.close" },
  { key: (k) => k.key === "enter" && k.ctrl, when: (c) => open(c, "payment") && c.paymentCanSubmit, command: "payment.submit" },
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
      (c.focus.productSearch || (!c.focus.editable && (c.focus.inCartList || c.sideLayer === null))),
    command: (_c, k) => (k.key === "enter" ? handled("lineEditor.open") : handled("cart.moveActive", step(k))),
  },
  { key: () => true, when: (c, k) => !none(c) || (c.focus.editable && !isFKey(k)), command: () => ({ pass: true }) },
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
  const editable =
    tag === "input" || tag === "textarea" || tag === "select" || (element instanceof HTMLElement && element.isContentEditable);
  return {
    editable,
    productSearch: element?.getAttribute("data-key-role") === "product-search",
    button: tag === "button" || ["button", "submit", "reset"].includes(type),
    select: tag === "select",
    textArea: tag === "textarea",
    fileInput: type === "file",
    inCartList: element?.closest("[data-key-role='cart-list']") != null,
  };
}

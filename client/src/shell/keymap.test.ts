import { describe, expect, it } from "vitest";
import type { DialogId } from "./dialogs";
import { resolve, type KeyContext, type KeyFocus, type KeyInput } from "./keymap";

const noFocus: KeyFocus = {
  editable: false,
  productSearch: false,
  button: false,
  select: false,
  textArea: false,
  fileInput: false,
  inCartList: false,
};

function key(name: string, extra: Partial<KeyInput> = {}): KeyInput {
  return { key: name, code: "", ctrl: false, alt: false, meta: false, repeat: false, composing: false, ...extra };
}

function context(extra: Partial<Omit<KeyContext, "focus">> & { focus?: Partial<KeyFocus> } = {}): KeyContext {
  const { focus, ...rest } = extra;
  return {
    dialogs: [],
    sideLayer: null,
    cartCount: 0,
    searchText: "",
    searchResults: 0,
    busy: {},
    paymentCanSubmit: false,
    lineEditorNominal: false,
    ...rest,
    focus: { ...noFocus, ...focus },
  };
}

const field = { editable: true };
const search = { editable: true, productSearch: true };
const dialogs = (...ids: DialogId[]) => ({ dialogs: ids });

describe("key table", () => {
  it.each<[string, KeyInput, KeyContext, string | null, (string | number)?]>([
    // F-keys act whatever field has the focus, but not behind a dialog.
    ["F5 in the customer field runs the correction", key("f5"), context({ focus: field }), "cart.correct"],
    ["F5 with a dialog open does nothing here", key("f5"), context(dialogs("saleNotes")), null],
    ["F3 toggles the catalog", key("f3"), context(), "layer.toggle", "catalog"],
    ["Alt+F4 stays the system's", key("f4", { alt: true }), context(), null],
    ["F11 opens the register layer", key("f11"), context(), "register.layer"],
    ["F11 closes the open register layer", key("f11"), context({ sideLayer: "register" }), "layers.close"],
    [
      "F11 leaves the register layer behind the gate",
      key("f11"),
      context({ sideLayer: "register", ...dialogs("registerGate") }),
      null,
    ],
    ["Alt+F11 switches full screen", key("f11", { alt: true }), context(), "fullscreen.toggle"],
    // Escape.
    [
      "Escape over search results clears them",
      key("escape"),
      context({ focus: search, searchResults: 3 }),
      "search.clearResults",
    ],
    ["Escape without results closes the layers", key("escape"), context({ focus: search, sideLayer: "catalog" }), "layers.close"],
    ["Escape closes the logout confirmation", key("escape"), context(dialogs("logoutConfirm")), "logout.cancel"],
    [
      "Escape presses the front dialog's close",
      key("escape"),
      context(dialogs("newExpense", "lineEditor")),
      "dialog.close",
      "lineEditor",
    ],
    [
      "Escape with the gate closes only the layers",
      key("escape"),
      context(dialogs("registerGate", "closeRegister")),
      "layers.close",
    ],
    ["Escape never closes the overlay", key("escape"), context(dialogs("sessionExpired")), "layers.close"],
    [
      "Escape keeps a saving hold open",
      key("escape"),
      context({ ...dialogs("holdConfirm"), busy: { holdSaving: true } }),
      "layers.close",
    ],
    // Enter on confirmations acts once.
    ["Enter confirms the logout", key("enter"), context(dialogs("logoutConfirm")), "logout"],
    ["Enter held down acts once", key("enter", { repeat: true }), context(dialogs("logoutConfirm")), null],
    [
      "Enter opens the register from the gate",
      key("enter"),
      context({ ...dialogs("registerGate"), focus: field }),
      "register.open",
    ],
    [
      "Enter waits while the register opens",
      key("enter"),
      context({ ...dialogs("registerGate"), busy: { registerAction: true } }),
      null,
    ],
    [
      "Enter in an expense's text area is a new line",
      key("enter"),
      context({ ...dialogs("newExpense"), focus: { editable: true, textArea: true } }),
      null,
    ],
    // Cart keys.
    [
      "Delete in a typed search deletes characters",
      key("delete"),
      context({ focus: search, searchText: "be", cartCount: 2 }),
      null,
    ],
    [
      "Delete in an empty search asks to remove the line",
      key("delete"),
      context({ focus: search, cartCount: 2 }),
      "deleteLine.ask",
    ],
    ["Ctrl+Delete asks to clear the cart", key("delete", { ctrl: true }), context({ focus: field }), "clearCart.ask"],
    ["Ctrl+= raises the active line", key("=", { ctrl: true }), context(), "cart.quantity", 1],
    ["Ctrl+keypad minus lowers it", key("-", { ctrl: true, code: "NumpadSubtract" }), context(), "cart.quantity", -1],
    ["Down in the empty search walks the cart", key("arrowdown"), context({ focus: search, cartCount: 2 }), "cart.moveActive", 1],
    ["Down with results is the search's own", key("arrowdown"), context({ focus: search, cartCount: 2, searchResults: 2 }), null],
    ["Enter on the cart opens the line editor", key("enter"), context({ cartCount: 1, sideLayer: null }), "lineEditor.open"],
    ["Enter beside a layer, outside the cart, does nothing", key("enter"), context({ cartCount: 1, sideLayer: "sales" }), null],
    // Line editor and payment.
    ["Up picks the previous unit", key("arrowup"), context(dialogs("lineEditor")), "lineEditor.unit", -1],
    ["+ raises the editor's quantity", key("+"), context(dialogs("lineEditor")), "lineEditor.quantity", 1],
    ["+ leaves a nominal line's amount alone", key("+"), context({ ...dialogs("lineEditor"), lineEditorNominal: true }), null],
    [
      "Enter on a button in the editor is the button's",
      key("enter"),
      context({ ...dialogs("lineEditor"), focus: { button: true } }),
      null,
    ],
    ["Alt+3 is quick cash", key("3", { alt: true }), context(dialogs("payment")), "payment.quickCash", 3],
    [
      "Ctrl+Enter submits an enabled payment",
      key("enter", { ctrl: true }),
      context({ ...dialogs("payment"), paymentCanSubmit: true }),
      "payment.submit",
    ],
    ["Ctrl+Enter on a disabled payment does nothing", key("enter", { ctrl: true }), context(dialogs("payment")), null],
    [
      "F10 closes the payment unless it saves",
      key("f10"),
      context({ ...dialogs("payment"), busy: { paymentSaving: true } }),
      null,
    ],
    // Typing stays typing.
    ["a letter in a field is the field's", key("a"), context({ focus: field }), null],
    // The rest of the confirmations and forms on Enter, each once.
    ["Enter holds the sale", key("enter"), context(dialogs("holdConfirm")), "hold.confirm"],
    ["Enter waits while the hold saves", key("enter"), context({ ...dialogs("holdConfirm"), busy: { holdSaving: true } }), null],
    ["Enter empties the cart", key("enter"), context(dialogs("clearCartConfirm")), "clearCart.confirm"],
    ["Enter removes the line", key("enter"), context(dialogs("deleteLineConfirm")), "deleteLine.confirm"],
    [
      "Enter deletes the open order",
      key("enter"),
      context(dialogs("openOrders", "deleteOpenOrderConfirm")),
      "deleteOpenOrder.confirm",
    ],
    ["Enter saves the expense", key("enter"), context({ ...dialogs("newExpense"), focus: field }), "expense.save"],
    [
      "Enter in a select of the expense is the select's",
      key("enter"),
      context({ ...dialogs("newExpense"), focus: { editable: true, select: true } }),
      null,
    ],
    ["Enter saves the customer", key("enter"), context({ ...dialogs("newCustomer"), focus: field }), "customer.save"],
    ["Enter held down on the customer acts once", key("enter", { repeat: true }), context(dialogs("newCustomer")), null],
    ["Enter closes the register", key("enter"), context(dialogs("closeRegister")), "register.close"],
    [
      "Enter in the editor while composing is the input method's",
      key("enter", { composing: true }),
      context(dialogs("lineEditor")),
      null,
    ],
    // The F-keys that close their own dialog.
    ["F6 closes the line editor", key("f6"), context(dialogs("lineEditor")), "lineEditor.close"],
    ["F7 closes the hold confirmation", key("f7"), context(dialogs("holdConfirm")), "hold.cancel"],
    ["F8 closes the open orders", key("f8"), context(dialogs("openOrders")), "openOrders.close"],
    ["F8 waits while the open orders work", key("f8"), context({ ...dialogs("openOrders"), busy: { openOrders: true } }), null],
    ["F9 closes the new expense", key("f9"), context(dialogs("newExpense")), "expense.close"],
    ["F10 closes the payment", key("f10"), context(dialogs("payment")), "payment.close"],
    ["Alt+A adds a payment row", key("a", { alt: true }), context(dialogs("payment")), "payment.addRow"],
    ["Alt+0 resets quick cash", key("0", { alt: true }), context(dialogs("payment")), "payment.quickCash", 0],
    // The F-key map, from any field.
    ["F1 focuses the search", key("f1"), context({ focus: field }), "search.focus"],
    ["F2 clears the customer", key("f2"), context(), "customer.clear"],
    ["F4 toggles the sales layer", key("f4"), context({ focus: search }), "layer.toggle", "sales"],
    ["F6 opens the line editor", key("f6"), context({ cartCount: 1 }), "lineEditor.open"],
    ["F7 asks to hold", key("f7"), context(), "hold.ask"],
    ["F8 opens the open orders", key("f8"), context(), "openOrders.open"],
    ["F9 starts an expense", key("f9"), context(), "expense.new"],
    ["F10 opens the payment", key("f10"), context({ focus: search }), "payment.open"],
    ["F12 toggles the settings", key("f12"), context(), "layer.toggle", "settings"],
    // The Escape chain, step by step.
    ["Escape cancels the hold first", key("escape"), context(dialogs("payment", "holdConfirm")), "hold.cancel"],
    ["Escape cancels emptying the cart", key("escape"), context(dialogs("clearCartConfirm")), "clearCart.cancel"],
    ["Escape cancels removing the line", key("escape"), context(dialogs("deleteLineConfirm")), "deleteLine.cancel"],
    [
      "Escape cancels deleting the open order before closing the list",
      key("escape"),
      context(dialogs("openOrders", "deleteOpenOrderConfirm")),
      "deleteOpenOrder.cancel",
    ],
    ["Escape leaves the update offer", key("escape"), context(dialogs("updateAvailable")), "layers.close"],
    ["Escape closes the payment by its button", key("escape"), context(dialogs("payment")), "dialog.close", "payment"],
  ])("%s", (_name, input, ctx, command, arg) => {
    const result = resolve(input, ctx);
    if (command === null) {
      expect(result).toEqual({ pass: true });
    } else {
      expect(result).toMatchObject({ pass: false, command });
      if (arg !== undefined) expect(result).toMatchObject({ arg });
    }
  });

  it("lets Escape go on to the focused element while suppressing its default", () => {
    expect(resolve(key("escape"), context())).toMatchObject({ passOn: true });
    expect(resolve(key("f3"), context())).toMatchObject({ passOn: false });
  });
});

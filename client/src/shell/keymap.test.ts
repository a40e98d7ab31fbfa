import { describe, expect, it } from "vitest";
import type { DialogId } from "./dialogs";
import { focusOf, resolve, type KeyContext, type KeyFocus, type KeyInput } from "./keymap";

const noFocus: KeyFocus = {
  editable: false,
  freeText: false,
  productSearch: false,
  button: false,
  select: false,
  textArea: false,
  fileInput: false,
  inCartList: false,
  dialog: null,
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
    ["Enter held down acts once", key("enter", { repeat: true }), context(dialogs("logoutConfirm")), "ignore"],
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
    ["Down in the empty search walks the cart", key("arrowdown"), context({ focus: search, cartCount: 2 }), "cart.pick", 1],
    ["Down with results is the search's own", key("arrowdown"), context({ focus: search, cartCount: 2, searchResults: 2 }), null],
    ["Enter on the cart opens the line editor", key("enter"), context({ cartCount: 1, sideLayer: null }), "cart.pick", "edit"],
    ["Enter beside a layer, outside the cart, does nothing", key("enter"), context({ cartCount: 1, sideLayer: "sales" }), null],
    // Line editor and payment.
    ["Up picks the previous unit", key("arrowup"), context(dialogs("lineEditor")), "lineEditor.unit", -1],
    ["+ raises the editor's quantity", key("+"), context(dialogs("lineEditor")), "lineEditor.quantity", 1],
    ["+ leaves a nominal line's amount alone", key("+"), context({ ...dialogs("lineEditor"), lineEditorNominal: true }), null],
    [
      "Enter on a button in the editor is the button's",
      key("enter"),
      context({ ...dialogs("lineEditor"), focus: { button: true, dialog: "lineEditor" } }),
      "button.press",
    ],
    ["Alt+3 is quick cash", key("3", { alt: true }), context(dialogs("payment")), "payment.quickCash", 3],
    [
      "Ctrl+Enter submits an enabled payment",
      key("enter", { ctrl: true }),
      context({ ...dialogs("payment"), paymentCanSubmit: true }),
      "payment.submit",
    ],
    ["Ctrl+Enter on a disabled payment does nothing", key("enter", { ctrl: true }), context(dialogs("payment")), "ignore"],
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
    ["Enter held down on the customer acts once", key("enter", { repeat: true }), context(dialogs("newCustomer")), "ignore"],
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
    // Enter on a focused button of the dialog in front is that button's, never the dialog's save.
    [
      "Enter on Batal of the register close cancels it",
      key("enter"),
      context({ ...dialogs("closeRegister"), focus: { button: true, dialog: "closeRegister" } }),
      "button.press",
    ],
    [
      "Enter on Batal of a new expense cancels it",
      key("enter"),
      context({ ...dialogs("newExpense"), focus: { button: true, dialog: "newExpense" } }),
      "button.press",
    ],
    [
      "Enter on Batal of a new customer cancels it",
      key("enter"),
      context({ ...dialogs("newCustomer"), focus: { button: true, dialog: "newCustomer" } }),
      "button.press",
    ],
    [
      "Enter on the gate's Logout is Logout",
      key("enter"),
      context({ ...dialogs("registerGate"), focus: { button: true, dialog: "registerGate" } }),
      "button.press",
    ],
    [
      "Enter on the dialog itself saves the register close",
      key("enter"),
      context({ ...dialogs("closeRegister"), focus: { dialog: "closeRegister" } }),
      "register.close",
    ],
    [
      "Enter with the focus left on the list behind confirms the deletion in front",
      key("enter"),
      context({ ...dialogs("openOrders", "deleteOpenOrderConfirm"), focus: { button: true, dialog: "openOrders" } }),
      "deleteOpenOrder.confirm",
    ],
    [
      "Enter in a dialog in front of the register close is not the close",
      key("enter"),
      context({ ...dialogs("closeRegister", "printerDevice"), focus: { ...field, dialog: "printerDevice" } }),
      null,
    ],
    [
      "Enter on a button of the screen behind a dialog does nothing",
      key("enter"),
      context({ ...dialogs("saleNotes"), focus: { button: true } }),
      "ignore",
    ],
    // A focused button is not an editable element: the cart keys act on it.
    [
      "Enter on a checkout-bar button opens the line editor while no layer is open",
      key("enter"),
      context({ cartCount: 2, focus: { button: true } }),
      "cart.pick",
      "edit",
    ],
    [
      "Enter on a checkout-bar button beside a layer is the button's",
      key("enter"),
      context({ cartCount: 2, sideLayer: "sales", focus: { button: true } }),
      null,
    ],
    [
      "Down on a line's + moves to the next line, a layer open or not",
      key("arrowdown"),
      context({ cartCount: 2, sideLayer: "catalog", focus: { button: true, inCartList: true } }),
      "cart.pick",
      1,
    ],
    [
      "Up on a line's delete button moves to the line before",
      key("arrowup"),
      context({ cartCount: 2, focus: { button: true, inCartList: true } }),
      "cart.pick",
      -1,
    ],
    [
      "Enter on a line's + opens the line editor, not + again",
      key("enter"),
      context({ cartCount: 2, focus: { button: true, inCartList: true } }),
      "cart.pick",
      "edit",
    ],
    [
      "Enter in a line's quantity box is the box's",
      key("enter"),
      context({ cartCount: 2, focus: { editable: true, inCartList: true } }),
      null,
    ],
    [
      "Enter on a line's + with text in the search is the button's",
      key("enter"),
      context({ cartCount: 2, searchText: "gu", focus: { button: true, inCartList: true } }),
      null,
    ],
    // Ctrl+Enter pays from any focus of the payment dialog; a focused button never takes it.
    [
      "Ctrl+Enter on a quick-cash button submits",
      key("enter", { ctrl: true }),
      context({ ...dialogs("payment"), paymentCanSubmit: true, focus: { button: true, dialog: "payment" } }),
      "payment.submit",
    ],
    [
      "Ctrl+Enter in the method select submits",
      key("enter", { ctrl: true }),
      context({ ...dialogs("payment"), paymentCanSubmit: true, focus: { editable: true, select: true, dialog: "payment" } }),
      "payment.submit",
    ],
    [
      "Ctrl+Enter on a button of a disabled payment adds no money",
      key("enter", { ctrl: true }),
      context({ ...dialogs("payment"), focus: { button: true, dialog: "payment" } }),
      "ignore",
    ],
    [
      "Alt+Enter on a quick-cash button does nothing",
      key("enter", { alt: true }),
      context({ ...dialogs("payment"), paymentCanSubmit: true, focus: { button: true, dialog: "payment" } }),
      "ignore",
    ],
    [
      "Ctrl+Enter on the line editor's Batal is not Batal",
      key("enter", { ctrl: true }),
      context({ ...dialogs("lineEditor"), focus: { button: true, dialog: "lineEditor" } }),
      "ignore",
    ],
    [
      "Ctrl+Enter on the overlay's Keluar re-logs in",
      key("enter", { ctrl: true }),
      context({ ...dialogs("sessionExpired"), focus: { button: true, dialog: "sessionExpired" } }),
      "relogin.submit",
    ],
    // The session-expired overlay first: its Enter is its own, whatever is behind it.
    [
      "Enter in the overlay re-logs in, not the gate behind",
      key("enter"),
      context({ ...dialogs("registerGate", "sessionExpired"), focus: { ...field, dialog: "sessionExpired" } }),
      "relogin.submit",
    ],
    [
      "Enter in the overlay re-logs in, not the register close behind",
      key("enter"),
      context({ ...dialogs("closeRegister", "sessionExpired"), focus: { ...field, dialog: "sessionExpired" } }),
      "relogin.submit",
    ],
    [
      "Ctrl+Enter in the overlay never sends the payment behind",
      key("enter", { ctrl: true }),
      context({ ...dialogs("sessionExpired", "payment"), paymentCanSubmit: true, focus: field }),
      "relogin.submit",
    ],
    [
      "Enter on the overlay's Keluar is Keluar",
      key("enter"),
      context({ ...dialogs("registerGate", "sessionExpired"), focus: { button: true, dialog: "sessionExpired" } }),
      "button.press",
    ],
    [
      "Escape in the overlay closes only the layers, not the payment behind",
      key("escape"),
      context({ ...dialogs("sessionExpired", "payment"), sideLayer: "sales" }),
      "layers.close",
    ],
    [
      "Escape in the overlay leaves a confirmation behind it",
      key("escape"),
      context(dialogs("logoutConfirm", "sessionExpired")),
      "layers.close",
    ],
    [
      "+ typed in the overlay's password is the password's",
      key("+"),
      context({ ...dialogs("lineEditor", "sessionExpired"), focus: { ...field, dialog: "sessionExpired" } }),
      null,
    ],
    // Held down, Enter saves and confirms once.
    [
      "Enter held in the register close acts once",
      key("enter", { repeat: true }),
      context({ ...dialogs("closeRegister"), focus: field }),
      "ignore",
    ],
    [
      "Enter held on a focused button acts once",
      key("enter", { repeat: true }),
      context({ ...dialogs("holdConfirm"), focus: { button: true, dialog: "holdConfirm" } }),
      "ignore",
    ],
    ["Enter held in the line editor saves once", key("enter", { repeat: true }), context(dialogs("lineEditor")), "ignore"],
    [
      "Enter held in the sale payment card saves once",
      key("enter", { repeat: true }),
      context({ ...dialogs("salePayment"), focus: { ...field, dialog: "salePayment" } }),
      "ignore",
    ],
    [
      "Ctrl+Enter held submits the payment once",
      key("enter", { ctrl: true, repeat: true }),
      context({ ...dialogs("payment"), paymentCanSubmit: true }),
      "ignore",
    ],
    ["Enter held in the overlay re-logs in once", key("enter", { repeat: true }), context(dialogs("sessionExpired")), "ignore"],
    // The payment dialog never submits on plain Enter.
    [
      "Enter in the payment's amount box does nothing",
      key("enter"),
      context({ ...dialogs("payment"), paymentCanSubmit: true, focus: { ...field, dialog: "payment" } }),
      "ignore",
    ],
    [
      "Enter on a payment button does nothing",
      key("enter"),
      context({ ...dialogs("payment"), paymentCanSubmit: true, focus: { button: true, dialog: "payment" } }),
      "ignore",
    ],
    // A busy dialog stays open.
    [
      "Escape leaves a saving new customer open",
      key("escape"),
      context({ ...dialogs("newCustomer"), busy: { customerSaving: true } }),
      "ignore",
    ],
    [
      "Escape leaves a closing register open",
      key("escape"),
      context({ ...dialogs("closeRegister"), busy: { registerAction: true } }),
      "ignore",
    ],
    [
      "Escape leaves adding cash open",
      key("escape"),
      context({ ...dialogs("addRegisterCash"), busy: { registerAction: true } }),
      "ignore",
    ],
    [
      "Escape leaves a loading sale detail open",
      key("escape"),
      context({ ...dialogs("saleDetail"), busy: { saleDetailLoading: true } }),
      "ignore",
    ],
    ["Escape closes a loaded sale detail", key("escape"), context(dialogs("saleDetail")), "dialog.close", "saleDetail"],
    // The line editor's + and − type into text fields.
    [
      "- in the serial number is typed",
      key("-"),
      context({ ...dialogs("lineEditor"), focus: { editable: true, freeText: true } }),
      null,
    ],
    [
      "+ in the quantity box steps the quantity",
      key("+"),
      context({ ...dialogs("lineEditor"), focus: { editable: true } }),
      "lineEditor.quantity",
      1,
    ],
  ])("%s", (_name, input, ctx, command, arg) => {
    const result = resolve(input, ctx);
    if (command === null) {
      expect(result).toEqual({ pass: true });
    } else {
      expect(result).toMatchObject({ pass: false, command });
      if (arg !== undefined) expect(result).toMatchObject({ arg });
    }
  });

  it("tells free text from digit boxes, and names the dialog that holds the focus", () => {
    document.body.innerHTML = `
      <div data-dialog="lineEditor">
        <input name="serialNo"><input name="qty" inputmode="numeric"><input type="date"><textarea></textarea>
        <button>Batal</button>
      </div>
      <input name="phone" type="tel"><button id="bar">Payment</button>`;
    const at = (css: string) => focusOf(document.querySelector(css));
    expect(
      [at("[name=serialNo]"), at("[name=qty]"), at("[type=date]"), at("textarea"), at("[name=phone]")].map((f) => f.freeText),
    ).toEqual([true, false, false, true, true]);
    expect(at("[data-dialog] button")).toMatchObject({ button: true, dialog: "lineEditor" });
    expect(at("#bar")).toMatchObject({ button: true, dialog: null });
    document.body.innerHTML = "";
  });

  it("lets Escape go on to the focused element while suppressing its default", () => {
    expect(resolve(key("escape"), context())).toMatchObject({ passOn: true });
    expect(resolve(key("f3"), context())).toMatchObject({ passOn: false });
  });
});

// The commands a cashier meets, once each: the words shown for them (a
// button's label, a tooltip, a placeholder, the settings' hotkey list) and
// their keys, as shown and as the key table matches them. The key table, the
// checkout bar, the hotkey list and the placeholders all read this list, so
// a key that is shown is the key that works.
import type { CommandName } from "./commands";

/** One press as the key table matches it: the modifiers named are held, no others (Shift aside). */
export interface Press {
  /** KeyboardEvent.key in lower case ("f3", "delete", "+", "arrowup"). */
  key?: string;
  /** KeyboardEvent.code, where the key's place counts (the keypad's plus). */
  code?: string;
  ctrl?: true;
  alt?: true;
  /** The command's argument for this press (a step, a quick-cash key). */
  arg?: string | number;
}

export interface CatalogueEntry {
  command: CommandName;
  /** The entry's own argument (which side layer a toggle opens). */
  arg?: string;
  /** The words on a labelled button and in the hotkey list. */
  label: string;
  /** A tooltip's words, when not the label. */
  title?: string;
  /** A field's placeholder words, before its keys. */
  placeholder?: string;
  /** The keys as a tooltip, a button or a placeholder shows them. */
  keys?: string;
  /** The keys as the hotkey list's key caps show them, when not `keys`. */
  caps?: string;
  presses?: readonly Press[];
}

const fKey = (n: number): Press => ({ key: `f${n}` });

export const catalogue: readonly CatalogueEntry[] = [
  { command: "search.focus", label: "Cari produk", placeholder: "Cari produk / scan barcode", keys: "F1", presses: [fKey(1)] },
  {
    command: "cart.pick",
    label: "Pilih hasil/cart",
    keys: "↑ / ↓ + Enter",
    presses: [
      { key: "arrowup", arg: -1 },
      { key: "arrowdown", arg: 1 },
      { key: "enter", arg: "edit" },
    ],
  },
  {
    command: "customer.clear",
    label: "Cari pelanggan",
    title: "Pilih ulang customer",
    placeholder: "Cari customer",
    keys: "F2",
    presses: [fKey(2)],
  },
  { command: "layer.toggle", arg: "catalog", label: "Produk", title: "Daftar Produk", keys: "F3", presses: [fKey(3)] },
  { command: "layer.toggle", arg: "sales", label: "Penjualan", title: "Daftar Penjualan", keys: "F4", presses: [fKey(4)] },
  { command: "cart.correct", label: "Koreksi cart", title: "Koreksi stok dan HPP", keys: "F5", presses: [fKey(5)] },
  { command: "lineEditor.open", label: "Edit item aktif", keys: "F6", presses: [fKey(6)] },
  { command: "hold.ask", label: "Hold", keys: "F7", presses: [fKey(7)] },
  { command: "openOrders.open", label: "Open Orders", keys: "F8", presses: [fKey(8)] },
  { command: "expense.new", label: "Pengeluaran", title: "Tambah Pengeluaran", keys: "F9", presses: [fKey(9)] },
  { command: "payment.open", label: "Payment", keys: "F10", presses: [fKey(10)] },
  { command: "register.layer", label: "Register", keys: "F11", presses: [fKey(11)] },
  { command: "fullscreen.toggle", label: "Fullscreen", keys: "Alt+F11", presses: [{ key: "f11", alt: true }] },
  { command: "layer.toggle", arg: "settings", label: "Pengaturan", title: "Pengaturan POS", keys: "F12", presses: [fKey(12)] },
  {
    command: "salePayment.checkMutation",
    label: "Cek mutasi bank",
    title: "Cek Mutasi Bank",
    keys: "Ctrl+M",
    presses: [{ key: "m", ctrl: true }],
  },
  {
    command: "cart.quantity",
    label: "Qty item aktif",
    keys: "Ctrl + / −",
    presses: [
      { key: "+", ctrl: true, arg: 1 },
      { key: "=", ctrl: true, arg: 1 },
      { code: "NumpadAdd", ctrl: true, arg: 1 },
      { key: "-", ctrl: true, arg: -1 },
      { code: "NumpadSubtract", ctrl: true, arg: -1 },
    ],
  },
  {
    command: "clearCart.ask",
    label: "Kosongkan cart",
    keys: "Ctrl+Delete",
    caps: "Ctrl+Del",
    presses: [{ key: "delete", ctrl: true }],
  },
  // Escape runs the key table's chain: with nothing open it closes the side layers.
  { command: "layers.close", label: "Tutup panel/modal", keys: "Esc", presses: [{ key: "escape" }] },
  { command: "layer.toggle", arg: "expenses", label: "Pengeluaran", title: "Daftar Pengeluaran" },
  { command: "warehouseBiller.open", label: "Gudang dan biller" },
  { command: "notes.open", label: "Catatan" },
  { command: "logout.ask", label: "Logout" },
  { command: "deleteLine.ask", label: "Hapus item", keys: "Delete", presses: [{ key: "delete" }] },
  { command: "saleDetail.print", label: "Print", keys: "Ctrl+P", presses: [{ key: "p", ctrl: true }] },
  { command: "saleDetail.share", label: "Share", keys: "Ctrl+S", presses: [{ key: "s", ctrl: true }] },
  { command: "saleDetail.pay", label: "Tambah Pembayaran", keys: "Ctrl+B", presses: [{ key: "b", ctrl: true }] },
  { command: "salePayment.save", label: "Simpan Pembayaran", keys: "Enter", presses: [{ key: "enter" }] },
  { command: "payment.submit", label: "Proses Pembayaran", keys: "Ctrl+Enter", presses: [{ key: "enter", ctrl: true }] },
  { command: "payment.addRow", label: "Tambah pembayaran", keys: "Alt+A", presses: [{ key: "a", alt: true }] },
  {
    command: "payment.quickCash",
    label: "Quick cash",
    keys: "Alt+0–9",
    presses: Array.from({ length: 10 }, (_, n) => ({ key: String(n), alt: true, arg: n }) satisfies Press),
  },
];

/** The hotkey list of the settings, in its order. */
export const hotkeyList: readonly [CommandName, string?][] = [
  ["search.focus"],
  ["cart.pick"],
  ["customer.clear"],
  ["layer.toggle", "catalog"],
  ["layer.toggle", "sales"],
  ["cart.correct"],
  ["lineEditor.open"],
  ["hold.ask"],
  ["openOrders.open"],
  ["expense.new"],
  ["payment.open"],
  ["register.layer"],
  ["fullscreen.toggle"],
  ["layer.toggle", "settings"],
  ["salePayment.checkMutation"],
  ["cart.quantity"],
  ["clearCart.ask"],
  ["layers.close"],
];

/** The entry of a command (with its argument, for a command that takes one). */
export function entryOf(command: CommandName, arg?: string): CatalogueEntry {
  const found = catalogue.find((e) => e.command === command && e.arg === arg);
  if (!found) throw new Error(`no catalogue entry for ${command}${arg === undefined ? "" : ` ${arg}`}`);
  return found;
}

/** A tooltip: its words, then its keys. */
export function titleOf(entry: CatalogueEntry): string {
  const words = entry.title ?? entry.label;
  return entry.keys ? `${words} · ${entry.keys}` : words;
}

/** A button's text with its keys: "Print (Ctrl+P)". */
export function labelWithKeys(entry: CatalogueEntry): string {
  const words = entry.title ?? entry.label;
  return entry.keys ? `${words} (${entry.keys})` : words;
}

/** A field's placeholder: "Cari customer (F2)". */
export function placeholderOf(entry: CatalogueEntry): string {
  const words = entry.placeholder ?? entry.label;
  return entry.keys ? `${words} (${entry.keys})` : words;
}

/** The settings' hotkey rows: key caps and words. */
export function hotkeyRows(): [string, string][] {
  return hotkeyList.map(([command, arg]) => {
    const entry = entryOf(command, arg);
    return [entry.caps ?? entry.keys ?? "", entry.label];
  });
}

/** The keys of a press, as the table hands them over. */
export interface PressedKey {
  key: string;
  code: string;
  ctrl: boolean;
  alt: boolean;
  meta: boolean;
}

/** The entry's press that this key is, if any. */
export function pressOf(entry: CatalogueEntry, k: PressedKey): Press | undefined {
  return entry.presses?.find(
    (p) =>
      (p.key === undefined || p.key === k.key) &&
      (p.code === undefined || p.code === k.code) &&
      (p.key !== undefined || p.code !== undefined) &&
      (p.ctrl === true) === k.ctrl &&
      (p.alt === true) === k.alt &&
      !k.meta,
  );
}

// A key that is shown is the key that works: every key written in the
// settings' hotkey list, on a button, in a tooltip or in a placeholder is
// read back the way a cashier reads it and pressed in the key table.
import { describe, expect, it } from "vitest";
import { checkoutBar } from "../sales/checkoutButtons";
import {
  catalogue,
  entryOf,
  hotkeyRows,
  labelWithKeys,
  placeholderOf,
  pressOf,
  titleOf,
  type CatalogueEntry,
} from "../shell/commandCatalogue";
import type { DialogId } from "../shell/dialogs";
import { resolve, type KeyContext, type KeyFocus, type KeyInput } from "../shell/keymap";
import { hotkeys } from "./SettingsLayer";

const names: Record<string, string> = { esc: "escape", del: "delete", "↑": "arrowup", "↓": "arrowdown", "−": "-" };

/** One chord as written ("Ctrl+Del", "Alt+F11", "Enter"). */
function chord(written: string): KeyInput {
  const parts = written.split("+");
  const last = parts.length > 1 && parts.at(-1) === "" ? "+" : (parts.at(-1) ?? "");
  const mods = parts.slice(0, last === "+" ? -2 : -1);
  const lower = last.toLowerCase();
  return {
    key: names[lower] ?? lower,
    code: "",
    ctrl: mods.includes("Ctrl"),
    alt: mods.includes("Alt"),
    meta: false,
    repeat: false,
    composing: false,
  };
}

/** The presses a shown key text stands for: "↑ / ↓ + Enter", "Ctrl + / −", "Alt+0–9". */
function pressesIn(text: string): KeyInput[] {
  const modified = /^(Ctrl|Alt) \+ \/ (.)$/.exec(text);
  if (modified) return ["+", modified[2] ?? ""].map((k) => chord(`${modified[1]}+${k}`));
  return text
    .split(" + ")
    .flatMap((group) => group.split(" / "))
    .flatMap((written) => {
      const range = /^(.*\+)?(\d)–(\d)$/.exec(written);
      if (!range) return [written];
      const [from, to] = [Number(range[2]), Number(range[3])];
      return Array.from({ length: to - from + 1 }, (_, i) => `${range[1] ?? ""}${from + i}`);
    })
    .map(chord);
}

const nowhere: KeyFocus = {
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

/** The counter with two lines and nothing open, or the dialog the command's keys belong to. */
function situation(entry: CatalogueEntry): KeyContext {
  const counter: KeyContext = {
    focus: nowhere,
    dialogs: [],
    sideLayer: null,
    cartCount: 2,
    searchText: "",
    searchResults: 0,
    busy: {},
    paymentCanSubmit: true,
    lineEditorNominal: false,
  };
  const inDialog = (dialog: DialogId, focus: Partial<KeyFocus> = {}): KeyContext => ({
    ...counter,
    dialogs: [dialog],
    focus: { ...nowhere, ...focus, dialog },
  });
  const field = { editable: true, freeText: true };
  const dialogOf: Partial<Record<string, KeyContext>> = {
    "saleDetail.print": inDialog("saleDetail"),
    "saleDetail.share": inDialog("saleDetail"),
    "saleDetail.pay": inDialog("saleDetail"),
    "salePayment.save": inDialog("salePayment", field),
    "salePayment.checkMutation": inDialog("salePayment", field),
    "payment.submit": inDialog("payment", field),
    "payment.addRow": inDialog("payment", field),
    "payment.quickCash": inDialog("payment", field),
  };
  return dialogOf[entry.command] ?? counter;
}

/** Every key text an entry shows, and where. */
function shownKeys(entry: CatalogueEntry): string[] {
  return [entry.keys, entry.caps].filter((k): k is string => k !== undefined);
}

describe("command keys", () => {
  it.each(catalogue.filter((e) => e.keys !== undefined).map((e) => [`${e.command}${e.arg ? ` ${e.arg}` : ""}`, e] as const))(
    "%s: every key shown runs it",
    (_name, entry) => {
      for (const text of shownKeys(entry)) {
        const presses = pressesIn(text);
        expect(presses.length).toBeGreaterThan(0);
        for (const input of presses) {
          const press = pressOf(entry, input);
          expect(press, `${text}: ${input.key}`).toBeDefined();
          const expected = press?.arg ?? entry.arg;
          expect(resolve(input, situation(entry)), `${text}: ${input.key}`).toEqual(
            expected === undefined
              ? { pass: false, command: entry.command, passOn: entry.command === "layers.close" }
              : { pass: false, command: entry.command, arg: expected, passOn: false },
          );
        }
      }
    },
  );

  it("one entry per command (and argument)", () => {
    const ids = catalogue.map((e) => `${e.command} ${e.arg ?? ""}`);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it("the settings list the hotkeys in their words and order, each a catalogued command's", () => {
    expect(hotkeys).toEqual(hotkeyRows());
    expect(hotkeys).toEqual([
      ["F1", "Cari produk"],
      ["↑ / ↓ + Enter", "Pilih hasil/cart"],
      ["F2", "Cari pelanggan"],
      ["F3", "Produk"],
      ["F4", "Penjualan"],
      ["F5", "Koreksi cart"],
      ["F6", "Edit item aktif"],
      ["F7", "Hold"],
      ["F8", "Open Orders"],
      ["F9", "Pengeluaran"],
      ["F10", "Payment"],
      ["F11", "Register"],
      ["Alt+F11", "Fullscreen"],
      ["F12", "Pengaturan"],
      ["Ctrl+M", "Cek mutasi bank"],
      ["Ctrl + / −", "Qty item aktif"],
      ["Ctrl+Del", "Kosongkan cart"],
      ["Esc", "Tutup panel/modal"],
    ]);
  });

  it("the checkout bar's buttons show their command's words and keys", () => {
    expect(checkoutBar.map((b) => [b.title, b.label ?? null])).toEqual([
      ["Daftar Produk · F3", "Produk"],
      ["Daftar Penjualan · F4", "Penjualan"],
      ["Daftar Pengeluaran", "Pengeluaran"],
      ["Tambah Pengeluaran · F9", null],
      ["Kosongkan cart · Ctrl+Delete", null],
      ["Koreksi stok dan HPP · F5", null],
      ["Gudang dan biller", null],
      ["Catatan", null],
      ["Pengaturan POS · F12", null],
      ["Logout", null],
      ["Register · F11", null],
      ["Hold · F7", "Hold"],
      ["Open Orders · F8", null],
      ["Payment · F10", "Payment"],
    ]);
    for (const b of checkoutBar) expect(b.title).toBe(titleOf(entryOf(b.command, b.arg)));
  });

  it("placeholders and buttons with keys write them as their entries", () => {
    expect(placeholderOf(entryOf("search.focus"))).toBe("Cari produk / scan barcode (F1)");
    expect(placeholderOf(entryOf("customer.clear"))).toBe("Cari customer (F2)");
    expect(titleOf(entryOf("customer.clear"))).toBe("Pilih ulang customer · F2");
    expect(titleOf(entryOf("deleteLine.ask"))).toBe("Hapus item · Delete");
    expect(
      ["saleDetail.print", "saleDetail.pay", "saleDetail.share", "salePayment.save", "salePayment.checkMutation"].map((c) =>
        labelWithKeys(entryOf(c as CatalogueEntry["command"])),
      ),
    ).toEqual([
      "Print (Ctrl+P)",
      "Tambah Pembayaran (Ctrl+B)",
      "Share (Ctrl+S)",
      "Simpan Pembayaran (Enter)",
      "Cek Mutasi Bank (Ctrl+M)",
    ]);
  });
});

// The checkout bar's buttons in their order. A button appears once its
// command is registered, so an area adds a button by registering the command.
import {
  Calculator,
  CircleMinus,
  CirclePause,
  ClipboardList,
  CreditCard,
  LogOut,
  Package,
  Receipt,
  RefreshCw,
  Settings,
  StickyNote,
  Trash,
  Wallet,
  Warehouse,
  type LucideIcon,
} from "lucide-react";
import type { CommandName } from "../shell/commands";
import type { SideLayer } from "../shell/layers";
import type { ShellState } from "../shell/shellStore";

export interface BarButton {
  row: 1 | 2;
  /** Shown as text; without it the button shows only its icon. */
  label?: string;
  Icon: LucideIcon;
  title: string;
  command: CommandName;
  arg?: string;
  enabled?: (s: ShellState) => boolean;
  highlighted?: (s: ShellState) => boolean;
}

const layerButton = (layer: SideLayer, label: string | undefined, Icon: LucideIcon, title: string): BarButton => ({
  row: 1,
  ...(label ? { label } : {}),
  Icon,
  title,
  command: "layer.toggle",
  arg: layer,
  highlighted: (s) => s.sideLayer === layer,
});

const cartFilled = (s: ShellState) => s.cart.length > 0;

export const checkoutBar: readonly BarButton[] = [
  layerButton("catalog", "Produk", Package, "Daftar Produk · F3"),
  layerButton("sales", "Penjualan", Receipt, "Daftar Penjualan · F4"),
  layerButton("expenses", "Pengeluaran", Wallet, "Daftar Pengeluaran"),
  { row: 1, Icon: CircleMinus, title: "Tambah Pengeluaran · F9", command: "expense.new" },
  { row: 1, Icon: Trash, title: "Kosongkan cart · Ctrl+Delete", command: "clearCart.ask" },
  {
    row: 1,
    Icon: RefreshCw,
    title: "Koreksi stok dan HPP · F5",
    command: "cart.correct",
    enabled: (s) => cartFilled(s) && s.keyState.busy.cartCorrection !== true,
  },
  { row: 1, Icon: Warehouse, title: "Gudang dan biller", command: "warehouseBiller.open" },
  { row: 1, Icon: StickyNote, title: "Catatan", command: "notes.open", highlighted: (s) => s.keyState.notesSet === true },
  layerButton("settings", undefined, Settings, "Pengaturan POS · F12"),
  { row: 1, Icon: LogOut, title: "Logout", command: "logout.ask" },
  {
    row: 2,
    Icon: Calculator,
    title: "Register · F11",
    command: "register.layer",
  },
  {
    row: 2,
    label: "Hold",
    Icon: CirclePause,
    title: "Hold · F7",
    command: "hold.ask",
    // Drawn from the look; F7 and the hold itself read the flag at once.
    enabled: (s) => cartFilled(s) && s.keyState.busyLook.holdSaving !== true,
  },
  { row: 2, Icon: ClipboardList, title: "Open Orders · F8", command: "openOrders.open" },
  { row: 2, label: "Payment", Icon: CreditCard, title: "Payment · F10", command: "payment.open", enabled: cartFilled },
];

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
import { entryOf, titleOf } from "../shell/commandCatalogue";
import type { CommandName } from "../shell/commands";
import type { SideLayer } from "../shell/layers";
import type { KeyState } from "../shell/keySources";
import type { ShellState } from "../shell/shellStore";

export interface BarButton {
  row: 1 | 2;
  /** Shown as text; without it the button shows only its icon. */
  label?: string;
  Icon: LucideIcon;
  title: string;
  command: CommandName;
  arg?: string;
  enabled?: (s: ShellState, k: KeyState) => boolean;
  highlighted?: (s: ShellState, k: KeyState) => boolean;
}

/** A button of a catalogued command: its tooltip (and its label, when it shows one) are the catalogue's. */
function button(
  row: 1 | 2,
  command: CommandName,
  Icon: LucideIcon,
  shown: { labelled?: boolean; arg?: string } & Pick<BarButton, "enabled" | "highlighted"> = {},
): BarButton {
  const { labelled = false, arg, ...states } = shown;
  const entry = entryOf(command, arg);
  return {
    row,
    ...(labelled ? { label: entry.label } : {}),
    Icon,
    title: titleOf(entry),
    command,
    ...(arg !== undefined ? { arg } : {}),
    ...states,
  };
}

const layerButton = (layer: SideLayer, labelled: boolean, Icon: LucideIcon): BarButton =>
  button(1, "layer.toggle", Icon, { labelled, arg: layer, highlighted: (s) => s.sideLayer === layer });

const cartFilled = (s: ShellState) => s.cart.length > 0;

export const checkoutBar: readonly BarButton[] = [
  layerButton("catalog", true, Package),
  layerButton("sales", true, Receipt),
  layerButton("expenses", true, Wallet),
  button(1, "expense.new", CircleMinus),
  button(1, "clearCart.ask", Trash),
  button(1, "cart.correct", RefreshCw, { enabled: (s, k) => cartFilled(s) && k.busy.cartCorrection !== true }),
  button(1, "warehouseBiller.open", Warehouse),
  button(1, "notes.open", StickyNote, { highlighted: (_s, k) => k.notesSet }),
  layerButton("settings", false, Settings),
  button(1, "logout.ask", LogOut),
  button(2, "register.layer", Calculator),
  // Drawn from the look; F7 and the hold itself read the flag at once.
  button(2, "hold.ask", CirclePause, {
    labelled: true,
    enabled: (s, k) => cartFilled(s) && k.busyLook.holdSaving !== true,
  }),
  button(2, "openOrders.open", ClipboardList),
  button(2, "payment.open", CreditCard, { labelled: true, enabled: cartFilled }),
];

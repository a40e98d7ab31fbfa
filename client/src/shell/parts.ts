// What the areas give the shell: the cashier screen, each side layer's screen
// and each dialog's view. The shell draws them from these tables and knows no
// area; the app's composition root fills them in.
import { createContext, useContext, type ComponentType } from "react";
import type { DialogId } from "./dialogs";
import type { LayerScreenProps, SideLayer } from "./layers";
import type { Shell } from "./shellStore";

export interface ShellParts {
  /** The screen under the layers and dialogs while a cashier is signed in. */
  CashierScreen: ComponentType;
  layerScreens: Record<SideLayer, ComponentType<LayerScreenProps>>;
  /** What a layer's header shows between its title and its close button (a count, a reload button). */
  layerHeaders: Partial<Record<SideLayer, ComponentType>>;
  /** Every dialog's view: a dialog without one does not compile. */
  dialogViews: Record<DialogId, ComponentType>;
  /** Runs the areas' services for the life of the shell (each session's with that session); returns their stop. */
  run?(shell: Shell): () => void;
}

export const PartsContext = createContext<ShellParts | null>(null);

export function useShellParts(): ShellParts {
  const parts = useContext(PartsContext);
  if (!parts) throw new Error("useShellParts outside the shell");
  return parts;
}

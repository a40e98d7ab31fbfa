// The side layers beside the cashier screen: one row each. A layer's screen
// runs its opening action whenever `opening` changes (each open, and each
// reload of the register layer).
import type { ComponentType } from "react";
import { ExpensesLayer } from "../backoffice/ExpensesLayer";
import { RegisterLayer } from "../backoffice/RegisterLayer";
import { SalesLayer } from "../backoffice/SalesLayer";
import { CatalogLayer } from "../sales/CatalogLayer";
import { SettingsLayer } from "./SettingsLayer";

export type SideLayer = "catalog" | "sales" | "expenses" | "settings" | "register";

export interface LayerScreenProps {
  /** Changes on every opening of the layer. */
  opening: number;
}

export interface LayerRow {
  title: string;
  /** The content; a layer without one is not offered yet. */
  Screen?: ComponentType<LayerScreenProps>;
}

export const layerRows: Record<SideLayer, LayerRow> = {
  catalog: { title: "Produk", Screen: CatalogLayer },
  sales: { title: "Daftar Penjualan", Screen: SalesLayer },
  expenses: { title: "Daftar Pengeluaran", Screen: ExpensesLayer },
  settings: { title: "Pengaturan POS", Screen: SettingsLayer },
  register: { title: "Ringkasan Kasir", Screen: RegisterLayer },
};

export const sideLayers = Object.keys(layerRows) as SideLayer[];

/** Whether a layer has its screen, so its commands may be offered. */
export function layerOffered(layer: SideLayer): boolean {
  return layerRows[layer].Screen !== undefined;
}

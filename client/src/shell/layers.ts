// The side layers beside the cashier screen: one row each. A layer's screen
// (one of the shell's parts) runs its opening action whenever `opening`
// changes (each open, and each reload of the register layer).

export type SideLayer = "catalog" | "sales" | "expenses" | "settings" | "register";

export const layerTitles: Record<SideLayer, string> = {
  catalog: "Produk",
  sales: "Daftar Penjualan",
  expenses: "Daftar Pengeluaran",
  settings: "Pengaturan POS",
  register: "Ringkasan Kasir",
};

export const sideLayers = Object.keys(layerTitles) as SideLayer[];

/** The close button's tooltip where a layer names it; its accessible name is always "Tutup {title}". */
export const layerCloseTitles: Partial<Record<SideLayer, string>> = {
  register: "Tutup halaman",
};

export interface LayerScreenProps {
  /** Changes on every opening of the layer. */
  opening: number;
}

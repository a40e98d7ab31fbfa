// "Daftar Penjualan": recent sales of the working warehouse; the search box
// filters the loaded rows at once, "Muat ulang" also searches the server.
import { CreditCard, Printer, Share2 } from "lucide-react";
import { useEffect, type KeyboardEvent } from "react";
import { useStore } from "zustand";
import { formatRupiah } from "../core/format";
import { num, text } from "../core/wire";
import { printingOf } from "../receipts/printing";
import { useShellInstance, useShellState } from "../shell/context";
import type { LayerScreenProps } from "../shell/layers";
import { DateRange, IconButton, ReloadButton } from "../shell/ui";
import { isSettled, methodLabels } from "./collection";
import { salesHistoryOf } from "./salesHistory";

/** "{n} transaksi" beside the layer's title: the rows shown. */
export function SalesCount() {
  const area = salesHistoryOf(useShellInstance());
  useStore(area.store);
  return (
    <span className="layer-count" data-sales-count>
      {area.shown().length} transaksi
    </span>
  );
}

export function SalesLayer({ opening }: LayerScreenProps) {
  const shell = useShellInstance();
  const area = salesHistoryOf(shell);
  const { searchBox } = area;
  const s = useStore(area.store);
  const printingSale = useStore(printingOf(shell).store, (p) => p.printing);
  const methods = useShellState((st) => st.paymentMethods);
  useEffect(() => {
    void area.load().then(() => searchBox.current?.focus());
  }, [area, opening, searchBox]);
  const shown = area.shown();

  // The search field and the list itself answer Up, Down and Enter; Enter on
  // a row's button is that button's.
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      area.set({ highlighted: Math.min(Math.max(0, s.highlighted + step), Math.max(0, shown.length - 1)) });
    } else if (event.key === "Enter" && !(event.target instanceof HTMLButtonElement)) {
      event.preventDefault();
      const row = shown[s.highlighted];
      if (row && !event.repeat) void area.openDetail(row.id);
    }
  };

  return (
    <div className="sales-layer">
      <div className="row">
        <input
          ref={searchBox}
          className="sales-search"
          placeholder="Cari referensi atau customer"
          aria-label="Cari penjualan"
          value={s.search}
          onChange={(e) => area.set({ search: e.target.value, highlighted: 0 })}
          onKeyDown={onKeyDown}
        />
        <ReloadButton onClick={() => void area.load()} />
      </div>
      <div className="row filters">
        <DateRange start={s.startDate} end={s.endDate} onChange={(range) => area.set(range)} />
        <select
          aria-label="Status pembayaran"
          value={s.paymentStatus}
          onChange={(e) => area.set({ paymentStatus: e.target.value })}
        >
          <option value="all">Semua</option>
          <option value="paid">Lunas</option>
          <option value="unpaid">Belum lunas</option>
        </select>
        <select aria-label="Status penjualan" value={s.saleStatus} onChange={(e) => area.set({ saleStatus: e.target.value })}>
          <option value="all">Semua status</option>
          <option value="completed">Selesai</option>
          <option value="pending">Pending</option>
          <option value="returned">Retur</option>
        </select>
        <button type="button" onClick={() => void area.load(s.search, 1)}>
          Terapkan
        </button>
      </div>
      {s.loading && s.rows.length === 0 ? (
        <p className="muted">Memuat penjualan…</p>
      ) : shown.length === 0 ? (
        <p className="muted">Penjualan tidak ditemukan.</p>
      ) : (
        <ul className="sales-list" aria-label="Daftar penjualan" tabIndex={0} onKeyDown={onKeyDown}>
          {shown.map((row, index) => {
            const name = text(row.reference_no) || text(row.id);
            const labels = methodLabels(row.payment_methods, methods);
            return (
              <li
                key={text(row.id)}
                className={index === s.highlighted ? "sale-row active" : "sale-row"}
                data-sale-id={text(row.id)}
                onMouseMove={() => index !== s.highlighted && area.set({ highlighted: index })}
                onClick={(e) => {
                  if (!(e.target as HTMLElement).closest("button")) void area.openDetail(row.id);
                }}
              >
                <span className="sale-tools">
                  <IconButton
                    icon={Printer}
                    size={14}
                    label={`Cetak ulang ${name}`}
                    title="Cetak ulang struk"
                    disabled={printingSale !== null}
                    onClick={() => void printingOf(shell).printSaleById(text(row.id))}
                  />
                  <IconButton
                    icon={CreditCard}
                    size={14}
                    label={`Tambah pembayaran ${name}`}
                    title="Tambah pembayaran"
                    disabled={isSettled(row)}
                    onClick={() => void area.openPayment(row)}
                  />
                  <IconButton
                    icon={Share2}
                    size={14}
                    label={`Bagikan ${name}`}
                    title="Bagikan invoice"
                    disabled={s.sharing !== null}
                    onClick={() => void area.share(row)}
                  />
                </span>
                <span className="sale-main">
                  <strong>{text(row.customer) || text(row.customer_name) || "Customer umum"}</strong>
                  <small>{text(row.reference_no) || `Penjualan #${text(row.id)}`}</small>
                  <small>{text(row.date) || "-"}</small>
                </span>
                <span className="sale-side">
                  <button
                    type="button"
                    className="sale-amount"
                    title="Tambah pembayaran"
                    onClick={() => void area.openPayment(row)}
                  >
                    {formatRupiah(num(row.grand_total))}
                  </button>
                  <span className="status-pill" data-status={text(row.payment_status).toLowerCase()}>
                    {text(row.payment_status) || "-"}
                  </span>
                  {labels !== "" && <small className="sale-methods">{labels}</small>}
                  <small className="sale-by">{text(row.created_by) || text(row.biller)}</small>
                </span>
              </li>
            );
          })}
        </ul>
      )}
      {s.hasMore && (
        <button type="button" disabled={s.loading} onClick={() => void area.load(s.search, s.page + 1, true)}>
          {s.loading ? "Memuat…" : "Muat lebih banyak"}
        </button>
      )}
    </div>
  );
}

// "Daftar Pengeluaran": the working warehouse's expenses for a date range.
// The search runs on Enter or "Muat ulang", not while typing.
import { useEffect } from "react";
import { useStore } from "zustand";
import { formatRupiah } from "../core/format";
import { num, text } from "../core/wire";
import { useShellInstance } from "../shell/context";
import type { LayerScreenProps } from "../shell/layers";
import { DateRange, ReloadButton } from "../shell/ui";
import { expensesOf } from "./expenses";

/** "{n} data" beside the layer's title: the rows loaded. */
export function ExpensesCount() {
  const count = useStore(expensesOf(useShellInstance()).store, (s) => s.rows.length);
  return (
    <span className="layer-count" data-expense-count>
      {count} data
    </span>
  );
}

export function ExpensesLayer({ opening }: LayerScreenProps) {
  const area = expensesOf(useShellInstance());
  const s = useStore(area.store);
  useEffect(() => {
    void area.load();
  }, [area, opening]);
  return (
    <div className="expenses-layer">
      <div className="row">
        <input
          className="expense-search"
          placeholder="Cari referensi, kategori, atau catatan"
          aria-label="Cari pengeluaran"
          value={s.search}
          onChange={(e) => area.set({ search: e.target.value })}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              void area.load(e.currentTarget.value);
            }
          }}
        />
        <ReloadButton onClick={() => void area.load()} />
      </div>
      <div className="row filters">
        <DateRange start={s.startDate} end={s.endDate} onChange={(range) => area.set(range)} />
        <button type="button" onClick={() => void area.load()}>
          Terapkan
        </button>
        <button type="button" className="primary" onClick={() => void area.start()}>
          Tambah
        </button>
      </div>
      <p className="register-row expense-total">
        <span>Total pengeluaran</span>
        <strong data-expense-total>{formatRupiah(s.total)}</strong>
      </p>
      {s.loading ? (
        <p className="muted">Memuat pengeluaran…</p>
      ) : s.rows.length === 0 ? (
        <p className="muted">Tidak ada data pengeluaran.</p>
      ) : (
        <ul className="register-list">
          {s.rows.map((row) => (
            <li key={text(row.id)} className="register-row expense-row">
              <span>
                <strong>{text(row.reference) || `Pengeluaran #${text(row.id)}`}</strong>
                <small>
                  {text(row.category) || "Tanpa kategori"} · {text(row.warehouse_name) || "-"}
                </small>
                <small>
                  {text(row.date) || "-"}
                  {text(row.note) !== "" ? ` · ${text(row.note)}` : ""}
                </small>
              </span>
              <span>
                <strong>{formatRupiah(num(row.amount))}</strong>
                <small>{text(row.paid_by) || "-"}</small>
                <small>{text(row.user)}</small>
              </span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

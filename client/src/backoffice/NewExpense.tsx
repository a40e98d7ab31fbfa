// "Tambah Pengeluaran". F9 closes and Enter (outside a text area or select) saves, through the key table.
import { useMemo } from "react";
import { useStore } from "zustand";
import { formatNumber } from "../core/format";
import { text } from "../core/wire";
import { useCommands, useShellInstance, useShellState } from "../shell/context";
import { expensesOf, wagesCategory } from "./expenses";
import { DialogForm } from "../shell/ui";

export function NewExpense() {
  const area = expensesOf(useShellInstance());
  const methods = useShellState((s) => s.paymentMethods);
  const { form, categories, warehouses, employees, saving } = useStore(area.store);
  useCommands(useMemo(() => ({ "newExpense.close": () => area.close() }), [area]));
  return (
    <DialogForm
      id="expense-title"
      title="Tambah Pengeluaran"
      onSubmit={() => void area.save()}
      onClose={() => area.close()}
      busy={saving}
      submitLabel="Simpan Pengeluaran"
      busyLabel="Menyimpan…"
    >
      <label>
        Referensi
        <input
          name="reference"
          placeholder="Otomatis jika dikosongkan"
          value={form.reference}
          onChange={(e) => area.setForm({ reference: e.target.value })}
        />
      </label>
      <label>
        Tanggal
        <input name="date" type="datetime-local" value={form.date} onChange={(e) => area.setForm({ date: e.target.value })} />
      </label>
      <label>
        Kategori
        <select name="category" value={form.categoryId} onChange={(e) => area.setForm({ categoryId: e.target.value, note: "" })}>
          <option value="">Pilih kategori</option>
          {categories.map((c) => (
            <option key={text(c.id)} value={text(c.id)}>
              {text(c.name)}
            </option>
          ))}
        </select>
      </label>
      <label>
        Gudang
        <select name="warehouse" value={form.warehouseId} onChange={(e) => area.setForm({ warehouseId: e.target.value })}>
          <option value="">Pilih gudang</option>
          {warehouses.map((w) => (
            <option key={text(w.id)} value={text(w.id)}>
              {text(w.name)}
            </option>
          ))}
        </select>
      </label>
      <label>
        Nominal
        <input
          name="amount"
          inputMode="numeric"
          autoFocus
          placeholder="0"
          value={form.amount === "" ? "" : formatNumber(Number(form.amount))}
          onChange={(e) => area.setForm({ amount: e.target.value.replace(/\D/g, "") })}
        />
      </label>
      <label>
        Metode pembayaran
        <select name="paid-by" value={form.paidBy} onChange={(e) => area.setForm({ paidBy: e.target.value })}>
          {methods.map((m) => (
            <option key={m.value} value={m.value}>
              {m.label}
            </option>
          ))}
        </select>
      </label>
      {form.categoryId === wagesCategory ? (
        <label>
          Pegawai
          <select name="employee" value={form.note} onChange={(e) => area.setForm({ note: e.target.value })}>
            <option value="">Pilih pegawai</option>
            {employees.map((p) => (
              <option key={text(p.id)} value={text(p.nama_pegawai)}>
                {text(p.nama_pegawai)}
              </option>
            ))}
          </select>
          <small className="muted">Nama pegawai disimpan sebagai catatan pengeluaran gaji.</small>
        </label>
      ) : (
        <label>
          Catatan
          <textarea
            name="note"
            placeholder="Keterangan pengeluaran"
            value={form.note}
            onChange={(e) => area.setForm({ note: e.target.value })}
          />
        </label>
      )}
    </DialogForm>
  );
}

// "Tambah Customer": the typed values stay for the next opening until a save
// succeeds. Enter (outside a text area or select) comes from the key table.
import type { CustomerForm } from "./customers";
import { useCounter, useCounterState } from "./useCounter";
import { DialogHeader } from "../shell/ui";

const fields: { key: keyof CustomerForm; label: string; placeholder?: string; numeric?: boolean }[] = [
  { key: "company", label: "Nama perusahaan / toko" },
  { key: "name", label: "Nama pelanggan" },
  { key: "phone", label: "Nomor HP / WA", placeholder: "08xxxxxxxxxx", numeric: true },
  { key: "email", label: "Email (opsional)" },
  { key: "address", label: "Alamat" },
  { key: "city", label: "Kota" },
  { key: "payment_term", label: "Tempo pembayaran (hari)", numeric: true },
];

export function NewCustomer() {
  const counter = useCounter();
  const form = useCounterState((s) => s.customerForm);
  const saving = useCounterState((s) => s.customerSaving);
  return (
    <form
      className="card dialog"
      role="dialog"
      aria-modal="true"
      aria-labelledby="new-customer-title"
      onSubmit={(e) => {
        e.preventDefault();
        void counter.saveCustomer();
      }}
    >
      <DialogHeader
        id="new-customer-title"
        title="Tambah Customer"
        onClose={() => counter.closeNewCustomer()}
        disabled={saving}
      />
      {fields.map(({ key, label, placeholder, numeric }, index) => (
        <label key={key}>
          {label}
          <input
            name={key}
            value={form[key]}
            autoFocus={index === 0}
            {...(placeholder ? { placeholder } : {})}
            {...(numeric ? { inputMode: "numeric" as const } : {})}
            onChange={(e) => counter.setCustomerField(key, e.target.value)}
          />
        </label>
      ))}
      <div className="actions">
        <button type="button" disabled={saving} onClick={() => counter.closeNewCustomer()}>
          Batal
        </button>
        <button type="submit" className="primary" disabled={saving}>
          {saving ? "Menyimpan…" : "Simpan Customer"}
        </button>
      </div>
    </form>
  );
}

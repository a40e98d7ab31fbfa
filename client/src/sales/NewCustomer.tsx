// "Tambah Customer": the typed values stay for the next opening until a save
// succeeds. Enter (outside a text area or select) comes from the key table.
import type { CustomerForm } from "./customers";
import { useCustomerSearch, useCustomerSearchState } from "./useCounter";
import { DialogForm } from "../shell/ui";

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
  const customers = useCustomerSearch();
  const form = useCustomerSearchState((s) => s.customerForm);
  const saving = useCustomerSearchState((s) => s.customerSaving);
  return (
    <DialogForm
      id="new-customer-title"
      title="Tambah Customer"
      onSubmit={() => void customers.saveCustomer()}
      onClose={() => customers.closeNewCustomer()}
      busy={saving}
      submitLabel="Simpan Customer"
      busyLabel="Menyimpan…"
    >
      {fields.map(({ key, label, placeholder, numeric }, index) => (
        <label key={key}>
          {label}
          <input
            name={key}
            value={form[key]}
            autoFocus={index === 0}
            {...(placeholder ? { placeholder } : {})}
            {...(numeric ? { inputMode: "numeric" as const } : {})}
            onChange={(e) => customers.setCustomerField(key, e.target.value)}
          />
        </label>
      ))}
    </DialogForm>
  );
}

// The line editor: quantity, unit, prices, serial number and expiry of one
// line. Up/Down (unit), Enter (save), +/− (quantity) and F6 come from the key
// table; the fields here only keep their values right.
import { Minus, Plus } from "lucide-react";
import { formatRupiah } from "../core/format";
import { num, text } from "../core/wire";
import {
  currentUnit,
  digitsOf,
  isNominal,
  isStockFree,
  lineSubtotal,
  lowStockLevel,
  stockInUnit,
  unitLabel,
  type CartLine,
} from "./cart";
import { priceComparison } from "./priceComparison";
import { useCounter, useCounterState } from "./useCounter";
import { DialogForm, IconButton } from "../shell/ui";

function Fact({ label, value, warn = false }: { label: string; value: string; warn?: boolean }) {
  return (
    <div className={warn ? "fact warning" : "fact"}>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

function PriceComparison({ line }: { line: CartLine }) {
  const prices = priceComparison(line);
  if (!prices) return null;
  return (
    <dl className="facts">
      <Fact label="Harga Normal" value={formatRupiah(prices.regular)} warn={prices.promo !== null} />
      <Fact label="Harga Promo" value={prices.promo !== null ? formatRupiah(prices.promo) : "-"} />
    </dl>
  );
}

function Facts({ line }: { line: CartLine }) {
  const unit = currentUnit(line);
  const net = line.salePrice - line.discount;
  const last = num(unit?.last_customer_price);
  const cost = num(line.cost_price);
  const hpp = num(line.avg_hpp);
  return (
    <dl className="facts">
      <Fact label="Jenis:" value={text(line.txn_kind) || "stock"} />
      <Fact label="Isi satuan:" value={String(line.konversi)} />
      {!isStockFree(line) && (
        <Fact label="Stok:" value={String(stockInUnit(line))} warn={num(line.available_stock) < lowStockLevel(line)} />
      )}
      {!isNominal(line) && (
        <>
          <Fact label="Harga terakhir:" value={last > 0 ? formatRupiah(last) : "-"} />
          <Fact label="Modal:" value={formatRupiah(cost)} warn={net < cost} />
          <Fact label="Avg HPP:" value={formatRupiah(hpp)} warn={net < hpp} />
        </>
      )}
    </dl>
  );
}

const amount = (value: string) => Math.max(0, Number(value) || 0);

export function LineEditor() {
  const counter = useCounter();
  const editor = useCounterState((s) => s.editor);
  if (!editor) return null;
  const { copy: line, typedQty, adding } = editor;
  const nominal = isNominal(line);
  const shownQty = typedQty ?? String(line.qty);
  const typedLine = { ...line, qty: typedQty !== null ? Number(typedQty || "0") : line.qty };
  return (
    <DialogForm
      id="line-editor-title"
      title={line.displayName}
      className="line-editor"
      onSubmit={() => counter.saveEditor()}
      onClose={() => counter.closeEditor()}
      submitLabel="Simpan"
      extraActions={
        !adding && (
          <button type="button" className="danger" onClick={() => counter.removeEditedLine()}>
            Hapus
          </button>
        )
      }
    >
      <Facts line={line} />
      {!nominal && <PriceComparison line={line} />}
      <label>
        {nominal ? "Nominal" : "Jumlah"}
        <span className="stepper">
          {!nominal && <IconButton icon={Minus} size={14} label="Kurangi" onClick={() => counter.stepEditorQuantity(-1)} />}
          <input
            name="qty"
            inputMode="numeric"
            autoFocus
            value={shownQty}
            onFocus={(e) => e.currentTarget.select()}
            onChange={(e) => counter.updateEditor({}, digitsOf(e.target.value))}
          />
          {!nominal && <IconButton icon={Plus} size={14} label="Tambah" onClick={() => counter.stepEditorQuantity(1)} />}
        </span>
      </label>
      <label>
        Satuan
        <select
          name="unit"
          value={text(line.unitId)}
          onChange={(e) => {
            const unit = line.available_units.find((u) => text(u.unit_id) === e.target.value);
            if (unit) counter.chooseEditorUnit(unit);
          }}
        >
          {line.available_units.length === 0 && <option value={text(line.unitId)}>{line.unit}</option>}
          {line.available_units.map((u) => (
            <option key={text(u.unit_id)} value={text(u.unit_id)}>
              {unitLabel(u)}
            </option>
          ))}
        </select>
      </label>
      {nominal ? (
        <>
          <label>
            Fee
            <input
              name="fee"
              inputMode="numeric"
              value={String(line.fee)}
              onChange={(e) => counter.updateEditor({ fee: amount(e.target.value) })}
            />
          </label>
          <label>
            Admin
            <input
              name="admin"
              inputMode="numeric"
              value={String(line.admin)}
              onChange={(e) => counter.updateEditor({ admin: amount(e.target.value) })}
            />
          </label>
        </>
      ) : (
        <>
          <label>
            Harga jual
            <input
              name="salePrice"
              inputMode="numeric"
              value={String(line.salePrice)}
              onChange={(e) => counter.updateEditor({ salePrice: Number(digitsOf(e.target.value) || "0") })}
            />
          </label>
          <label>
            Diskon / unit
            <input
              name="discount"
              inputMode="numeric"
              value={String(line.discount)}
              onChange={(e) => counter.updateEditor({ discount: Number(digitsOf(e.target.value) || "0") })}
            />
          </label>
        </>
      )}
      <label>
        No. serial
        <input name="serialNo" value={line.serialNo} onChange={(e) => counter.updateEditor({ serialNo: e.target.value })} />
      </label>
      <label>
        Kedaluwarsa
        <input
          name="expiredProduct"
          type="date"
          value={line.expiredProduct}
          onChange={(e) => counter.updateEditor({ expiredProduct: e.target.value })}
        />
      </label>
      <p className="subtotal-row">
        Subtotal <strong>{formatRupiah(Math.max(0, lineSubtotal(typedLine)))}</strong>
      </p>
    </DialogForm>
  );
}

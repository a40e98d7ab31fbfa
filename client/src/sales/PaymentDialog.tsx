// "Pembayaran": summary, payment rows, the phone and due date of a sale on
// credit, warnings, and "Proses Pembayaran". Alt+0…9, Alt+A, Ctrl+Enter, F10
// and Escape come from the key table. It is no form: Enter cannot submit it
// (the key table ignores plain Enter here), only Ctrl+Enter or a click.
import { useMemo, useRef, type MouseEvent } from "react";
import { useShallow } from "zustand/react/shallow";
import { formatRupiah, isValidPhone, localDate, normalizePhone } from "../core/format";
import { text } from "../core/wire";
import { useShellState } from "../shell/context";
import { cartTotals, lineChecks } from "./cart";
import { ItemsAndSubtotal } from "./CartTotals";
import {
  isCashRow,
  needsMutationCheck,
  needsProof,
  paidTotal,
  quickCashLabel,
  quickCashValues,
  type PaymentLine,
} from "./checkout";
import { creditOfflineText, offeredMethods } from "./offline";
import { usePayment, usePaymentState } from "./usePayment";
import { DialogHeader } from "../shell/ui";

function MutationBlock({ row, index }: { row: PaymentLine; index: number }) {
  const payment = usePayment();
  const canBypass = useShellState((s) => s.config?.bank_mutation?.can_bypass === true);
  const today = new Date();
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  return (
    <fieldset className="mutation">
      <legend>Cek Mutasi Bank</legend>
      {canBypass && (
        <label className="check">
          <input
            type="checkbox"
            checked={row.mutationBypass}
            onChange={(e) => payment.changeRow(index, { mutationBypass: e.target.checked, mutationToken: "" })}
          />
          Lewati pengecekan
        </label>
      )}
      {row.mutationBypass ? (
        <input
          aria-label="Alasan bypass (wajib)"
          placeholder="Alasan bypass (wajib)"
          value={row.mutationBypassReason}
          onChange={(e) => payment.changeRow(index, { mutationBypassReason: e.target.value })}
        />
      ) : (
        <div className="row">
          <input
            aria-label="Nama pengirim"
            placeholder="Nama pengirim"
            value={row.mutationSender}
            onChange={(e) => payment.changeRow(index, { mutationSender: e.target.value, mutationToken: "" })}
          />
          <input
            type="date"
            aria-label="Tanggal transfer"
            min={localDate(yesterday)}
            max={localDate(today)}
            value={row.mutationDate || localDate(today)}
            onChange={(e) => payment.changeRow(index, { mutationDate: e.target.value, mutationToken: "" })}
          />
          <button
            type="button"
            disabled={row.mutationChecking || row.mutationToken !== ""}
            onClick={() => void payment.verifyMutation(index)}
          >
            {row.mutationChecking ? "Mengecek…" : row.mutationToken !== "" ? "Mutasi Ditemukan" : "Cek Mutasi"}
          </button>
        </div>
      )}
    </fieldset>
  );
}

// The row tools never take the focus (WebKitGTK keeps it on a clicked
// button): the keys typed next go on to the amount box.
const keepFocus = { onMouseDown: (e: MouseEvent) => e.preventDefault() };
const focusFirstAmount = () => document.querySelector<HTMLInputElement>('.payment input[name="amount-0"]')?.focus();

function PaymentRow({ row, index, count }: { row: PaymentLine; index: number; count: number }) {
  const payment = usePayment();
  const amount = useRef<HTMLInputElement>(null);
  // Offline only cash is offered: a bank check or a proof needs the store.
  const methods = useShellState(useShallow(offeredMethods));
  const mutation = useShellState((s) => s.config?.bank_mutation);
  return (
    <div className="payment-row" data-row={index}>
      <label>
        Jumlah dibayar
        <input
          ref={amount}
          name={`amount-${index}`}
          inputMode="numeric"
          autoFocus={index === 0}
          value={row.amount === 0 ? "" : String(row.amount)}
          onChange={(e) => payment.setAmount(index, e.target.value)}
        />
      </label>
      <label>
        Metode
        <select name={`method-${index}`} value={row.method} onChange={(e) => payment.setMethod(index, e.target.value)}>
          {!methods.some((m) => m.value === row.method) && <option value={row.method}>{row.method}</option>}
          {methods.map((m) => (
            <option key={m.value} value={m.value}>
              {m.label}
            </option>
          ))}
        </select>
      </label>
      <label>
        Catatan
        <input
          name={`note-${index}`}
          placeholder="Catatan pembayaran"
          value={row.note}
          onChange={(e) => payment.changeRow(index, { note: e.target.value })}
        />
      </label>
      {isCashRow(row) && (
        <div className="quick-cash">
          {quickCashValues.map((value, n) => (
            <button
              key={value}
              type="button"
              title={`Quick cash · Alt+${n + 1}`}
              {...keepFocus}
              onClick={() => {
                payment.quickCash(index, value);
                amount.current?.focus();
              }}
            >
              {quickCashLabel(value)}
              {(row.quickCounts[value] ?? 0) > 0 && <span className="count">{row.quickCounts[value]}</span>}
            </button>
          ))}
          <button
            type="button"
            aria-label="Reset jumlah"
            {...keepFocus}
            onClick={() => {
              payment.resetCash(index);
              amount.current?.focus();
            }}
          >
            X
          </button>
        </div>
      )}
      {needsMutationCheck(row, mutation) && <MutationBlock row={row} index={index} />}
      {!isCashRow(row) && (
        <div className="proof">
          <label className="file">
            {row.attachment ? `Bukti: ${row.attachment.name}` : "Lampirkan bukti pembayaran"}
            <input
              type="file"
              accept="image/*"
              name={`proof-${index}`}
              onChange={(e) => {
                void payment.attachProof(index, e.target.files?.[0]);
                e.target.value = "";
              }}
            />
          </label>
          {row.attachment && (
            <button type="button" onClick={() => payment.changeRow(index, { attachment: null })}>
              Hapus bukti
            </button>
          )}
          <small className="muted">Gambar maksimal 5 MB</small>
        </div>
      )}
      {count >= 2 && (
        <button
          type="button"
          className="danger"
          {...keepFocus}
          onClick={() => {
            payment.removeRow(index);
            focusFirstAmount();
          }}
        >
          Hapus
        </button>
      )}
    </div>
  );
}

export function PaymentDialog() {
  const payment = usePayment();
  const lines = useShellState((s) => s.cart);
  const customer = useShellState((s) => s.customer);
  const rows = usePaymentState((s) => s.rows);
  const { phoneBox, phoneTouched, phoneError, phoneChecking, dueDate } = usePaymentState(
    useShallow(({ phoneBox, phoneTouched, phoneError, phoneChecking, dueDate }) => ({
      phoneBox,
      phoneTouched,
      phoneError,
      phoneChecking,
      dueDate,
    })),
  );
  // The enable rule also reads the working warehouse.
  useShellState((s) => s.warehouseId);
  const offline = useShellState((s) => s.connection === "offline");
  const enabled = payment.canSubmit();
  // A save refuses a second press itself; the button looks busy only once it takes a while.
  // Selected as it looks, so a save that starts re-renders nothing before its request leaves.
  const savingShown = usePaymentState((s) => s.savingShown);
  const disabled = usePaymentState((s) => (s.saving ? s.savingShown : !enabled));
  const totals = useMemo(() => cartTotals(lines), [lines]);
  const paid = paidTotal(rows);
  const balance = totals.total - paid;
  const flagged = lines.filter((l) => {
    const c = lineChecks(l);
    return c.danger || c.warning;
  }).length;
  const showPhone = balance > 0 && (!isValidPhone(normalizePhone(text(customer?.phone))) || phoneTouched || phoneError !== "");
  return (
    <div className="card dialog payment" role="dialog" aria-modal="true" aria-labelledby="payment-title">
      <DialogHeader id="payment-title" title="Pembayaran" onClose={() => payment.closePayment()} />
      <dl className="totals">
        <ItemsAndSubtotal totals={totals} />
        <div>
          <dt>Dibayar</dt>
          <dd data-total="paid">{formatRupiah(paid)}</dd>
        </div>
        <div className={balance > 0 ? "negative" : undefined}>
          <dt>{balance >= 0 ? "Kekurangan" : "Kelebihan"}</dt>
          <dd data-total="balance">{formatRupiah(Math.abs(balance))}</dd>
        </div>
      </dl>
      <div className="payment-head">
        <h3>Pembayaran</h3>
        <small className="muted">F10 tutup · Alt+1–9 quick cash · Alt+0 reset · Alt+A tambah · Ctrl+Enter proses</small>
        <button type="button" {...keepFocus} onClick={() => payment.addRow()}>
          + Tambah pembayaran
        </button>
      </div>
      {rows.map((row, index) => (
        <PaymentRow key={index} row={row} index={index} count={rows.length} />
      ))}
      {offline && balance > 0 && <p className="warning">{creditOfflineText}</p>}
      {!offline && balance > 0 && (
        <>
          {showPhone && (
            <label>
              Nomor HP/WA customer
              <input
                name="credit-phone"
                inputMode="tel"
                placeholder="08xxxxxxxxxx"
                value={phoneBox}
                onChange={(e) => payment.setPhone(e.target.value)}
              />
              <small className={phoneError ? "error" : "muted"}>
                {phoneChecking ? "Memeriksa nomor…" : phoneError || "Wajib diawali 08 dan minimal 10 digit."}
              </small>
            </label>
          )}
          <label>
            Jatuh tempo
            <input name="due-date" type="date" value={dueDate} onChange={(e) => payment.setDueDate(e.target.value)} />
          </label>
        </>
      )}
      {rows.some(needsProof) && <p className="warning">Bukti pembayaran wajib dilampirkan untuk metode selain cash.</p>}
      {flagged > 0 && <p className="warning">Ada {flagged} item dengan masalah stok atau harga di bawah modal/HPP.</p>}
      {!customer && <p className="warning">Pilih customer sebelum menyelesaikan transaksi.</p>}
      <div className="actions">
        <button
          type="button"
          className="primary"
          data-action="process-payment"
          disabled={disabled}
          onClick={() => {
            if (payment.canSubmit()) void payment.submitSale();
          }}
        >
          {savingShown ? "Menyimpan…" : "Proses Pembayaran"}
        </button>
      </div>
    </div>
  );
}

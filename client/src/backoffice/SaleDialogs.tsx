// The sale detail, the proof viewer and the payment collection dialog.
import { useEffect, useMemo, useRef } from "react";
import { useStore } from "zustand";
import { formatRupiah, localDate } from "../core/format";
import { num, text } from "../core/wire";
import { printingOf } from "../receipts/printing";
import { entryOf, labelWithKeys } from "../shell/commandCatalogue";
import { useCommands, useShellActions, useShellInstance } from "../shell/context";

import { isSettled, needsSaleMutation, saleBalance } from "./collection";
import { salesHistoryOf } from "./salesHistory";
import { DialogForm, DialogHeader } from "../shell/ui";

const person = (p: { first_name?: string; last_name?: string } | undefined) =>
  [text(p?.first_name), text(p?.last_name)].filter((x) => x !== "").join(" ") || "-";

function Field({ label, value }: { label: string; value: unknown }) {
  return (
    <div>
      <dt>{label}</dt>
      <dd>{text(value) || "-"}</dd>
    </div>
  );
}

export function SaleDetailDialog() {
  const shell = useShellInstance();
  const area = salesHistoryOf(shell);
  const { detail, detailLoading, sharing, proofLoading } = useStore(area.store);
  const printingSale = useStore(printingOf(shell).store, (p) => p.printing);
  const inv = detail?.inv ?? {};
  const id = text(inv.id);
  const print = () => void printingOf(shell).printSaleById(id);
  const pay = () => void area.openPayment(inv);
  const share = () => void area.share(inv);
  // Ctrl+P, Ctrl+S and Ctrl+B come from the key table, while the focus is in this card.
  useCommands(
    useMemo(() => {
      const loadedSale = () => {
        const { detail: now, detailLoading } = area.store.getState();
        return detailLoading ? null : (now?.inv ?? null);
      };
      return {
        "saleDetail.close": () => area.closeDetail(),
        "saleDetail.print": () => {
          const sale = loadedSale();
          if (sale && printingOf(shell).store.getState().printing === null) void printingOf(shell).printSaleById(text(sale.id));
        },
        "saleDetail.share": () => {
          const sale = loadedSale();
          if (sale && area.store.getState().sharing === null) void area.share(sale);
        },
        // A settled sale answers "Penjualan ini sudah lunas.".
        "saleDetail.pay": () => {
          const sale = loadedSale();
          if (sale) void area.openPayment(sale);
        },
      };
    }, [area, shell]),
  );
  // The loaded detail takes the focus, so that its keys work at once.
  const card = useRef<HTMLDivElement>(null);
  const loaded = detail !== null && !detailLoading;
  useEffect(() => {
    if (loaded) card.current?.focus();
  }, [loaded]);
  return (
    <div
      className="card dialog sale-detail"
      role="dialog"
      aria-modal="true"
      aria-labelledby="detail-title"
      ref={card}
      tabIndex={-1}
    >
      <DialogHeader id="detail-title" title="Detail Penjualan" onClose={() => area.closeDetail()} disabled={detailLoading} />
      {detailLoading || !detail ? (
        <p className="muted">Memuat detail transaksi…</p>
      ) : (
        <>
          <dl className="facts">
            <Field label="Customer" value={inv.customer} />
            <Field label="Referensi" value={inv.reference_no} />
            <Field label="Tanggal" value={inv.date} />
            <Field label="Biller" value={inv.biller} />
            <Field label="Status penjualan" value={inv.sale_status} />
            <Field label="Status pembayaran" value={inv.payment_status} />
            <Field label="Dibuat oleh" value={person(detail.created_by)} />
            <Field label="Diperbarui oleh" value={person(detail.updated_by)} />
          </dl>
          <h3>Item penjualan</h3>
          <ul className="register-list">
            {(detail.rows ?? []).map((r, i) => (
              <li key={i} className="register-row">
                <span>
                  <strong>{text(r.product_name)}</strong>
                  <small>
                    {text(r.quantity) || text(r.unit_quantity)} {text(r.product_unit_code)} ×{" "}
                    {formatRupiah(num(text(r.real_unit_price) !== "" ? r.real_unit_price : r.unit_price))}
                  </small>
                  {num(r.item_discount) > 0 && <small>Diskon {formatRupiah(num(r.item_discount))}</small>}
                  {num(r.item_tax) > 0 && <small>Pajak {formatRupiah(num(r.item_tax))}</small>}
                  {(num(r.fee) > 0 || num(r.admin) > 0) && (
                    <small>
                      Fee {formatRupiah(num(r.fee))} · Admin {formatRupiah(num(r.admin))}
                    </small>
                  )}
                  {text(r.serial_no) !== "" && <small>SN: {text(r.serial_no)}</small>}
                  {text(r.expired_product) !== "" && <small>Kedaluwarsa: {text(r.expired_product)}</small>}
                </span>
                <strong>{formatRupiah(num(r.subtotal))}</strong>
              </li>
            ))}
          </ul>
          {(text(inv.note) !== "" || text(inv.staff_note) !== "") && (
            <dl className="facts">
              {text(inv.note) !== "" && <Field label="Catatan pelanggan" value={inv.note} />}
              {text(inv.staff_note) !== "" && <Field label="Catatan staf" value={inv.staff_note} />}
            </dl>
          )}
          <h3>Rincian pembayaran</h3>
          {(detail.payments ?? []).length === 0 ? (
            <p className="muted">Belum ada pembayaran.</p>
          ) : (
            <ul className="register-list">
              {(detail.payments ?? []).map((p, i) => {
                const method = text(p.paid_by);
                const counter = ["cash", "deposit"].includes(method.toLowerCase());
                const amount = counter && text(p.pos_paid) !== "" ? num(p.pos_paid) : num(p.amount);
                const receiver = person(p as { first_name?: string; last_name?: string });
                return (
                  <li key={i} className="register-row">
                    <span>
                      <strong>{method || "-"}</strong>
                      <small>{text(p.date) || "-"}</small>
                      {text(p.reference_no) !== "" && <small>Referensi: {text(p.reference_no)}</small>}
                      {receiver !== "-" && <small>Diterima oleh: {receiver}</small>}
                      {text(p.note) !== "" && <small>Catatan: {text(p.note)}</small>}
                      {text(p.attachment_url) !== "" && (
                        <button
                          type="button"
                          disabled={proofLoading}
                          onClick={() => void area.showProof(text(p.attachment_url), text(p.attachment) || `Bukti ${method}`)}
                        >
                          {proofLoading ? "Memuat bukti…" : "Lihat bukti pembayaran"}
                        </button>
                      )}
                      {counter && num(p.pos_balance) > 0 && <small>Kembalian: {formatRupiah(num(p.pos_balance))}</small>}
                    </span>
                    <strong>{formatRupiah(amount)}</strong>
                  </li>
                );
              })}
            </ul>
          )}
          <dl className="facts">
            <Field label="Subtotal" value={formatRupiah(num(inv.total))} />
            {num(inv.product_discount) > 0 && (
              <Field label="Diskon produk" value={`- ${formatRupiah(num(inv.product_discount))}`} />
            )}
            {num(inv.order_discount) > 0 && (
              <Field label="Diskon transaksi" value={`- ${formatRupiah(num(inv.order_discount))}`} />
            )}
            {num(inv.order_tax) > 0 && <Field label="Pajak" value={formatRupiah(num(inv.order_tax))} />}
            {num(inv.shipping) > 0 && <Field label="Pengiriman" value={formatRupiah(num(inv.shipping))} />}
            {num(inv.rounding) !== 0 && <Field label="Pembulatan" value={formatRupiah(num(inv.rounding))} />}
            <Field label="Total" value={formatRupiah(num(inv.grand_total))} />
            <Field label="Dibayar" value={formatRupiah(num(inv.paid))} />
            <Field label="Sisa" value={formatRupiah(num(inv.balance))} />
            {num(inv.total_kurang_bayar) > 0 && (
              <Field label="Total hutang customer" value={formatRupiah(num(inv.total_kurang_bayar))} />
            )}
          </dl>
          <div className="actions">
            <button type="button" disabled={printingSale !== null} onClick={print}>
              {printingSale !== null ? "Mencetak…" : labelWithKeys(entryOf("saleDetail.print"))}
            </button>
            <button type="button" disabled={isSettled(inv)} onClick={pay}>
              {labelWithKeys(entryOf("saleDetail.pay"))}
            </button>
            <button type="button" disabled={sharing !== null} onClick={share}>
              {sharing !== null ? "Membagikan…" : labelWithKeys(entryOf("saleDetail.share"))}
            </button>
            <button type="button" onClick={() => area.closeDetail()}>
              Tutup (Esc)
            </button>
          </div>
        </>
      )}
    </div>
  );
}

export function ProofViewer() {
  const area = salesHistoryOf(useShellInstance());
  const actions = useShellActions();
  const proof = useStore(area.store, (s) => s.proof);
  const close = () => actions.closeDialog("proofViewer");
  return (
    <div className="card dialog proof-viewer" role="dialog" aria-modal="true" aria-labelledby="proof-title">
      <DialogHeader
        id="proof-title"
        title={proof?.title ?? "Bukti pembayaran"}
        onClose={close}
        closeLabel="Tutup bukti pembayaran"
      />
      {proof && <img src={proof.image} alt={proof.title} />}
      <div className="actions">
        <button type="button" onClick={close}>
          Tutup (Esc)
        </button>
      </div>
    </div>
  );
}

export function SalePaymentDialog() {
  const area = salesHistoryOf(useShellInstance());
  const { paymentSale, paymentForm, paymentLoading, paymentSaving, options, entry } = useStore(area.store);
  const sale = paymentSale ?? {};
  const balance = saleBalance(sale);
  const amount = Number(entry.amount || "0");
  const over = amount > balance;
  const needsCheck = needsSaleMutation(paymentForm, entry.method);
  const canBypass = paymentForm?.bank_mutation?.can_bypass === true;
  const today = new Date();
  const yesterday = localDate(new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1));
  // Enter and Ctrl+M come from the key table, while the focus is in this card.
  useCommands(
    useMemo(
      () => ({
        "salePayment.close": () => area.closePayment(),
        "salePayment.save": () => void area.save(),
        // Checks the transfer when a check can start.
        "salePayment.checkMutation": () => {
          const { paymentForm: form, entry: now, paymentLoading: loading, paymentSaving: saving } = area.store.getState();
          const m = now.mutation;
          if (needsSaleMutation(form, now.method) && !loading && !saving && !m.checking && m.token === "" && !m.bypass) {
            void area.checkMutation();
          }
        },
      }),
      [area],
    ),
  );
  const debt =
    text(paymentForm?.total_kurang_bayar) !== ""
      ? num(paymentForm?.total_kurang_bayar)
      : num(sale.total_kurang_bayar) || num(paymentForm?.inv?.total_kurang_bayar) || Math.max(0, balance);
  return (
    <DialogForm
      id="sale-payment-title"
      title="Tambah Pembayaran"
      className="payment"
      onSubmit={() => void area.save()}
      onClose={() => area.closePayment()}
      busy={paymentSaving}
      loading={paymentLoading}
      cancelLabel="Batal (Esc)"
      submitLabel={labelWithKeys(entryOf("salePayment.save"))}
      busyLabel="Menyimpan…"
    >
      {paymentLoading ? (
        <p className="muted">Memuat form pembayaran…</p>
      ) : (
        <>
          <dl className="facts">
            <Field label="Referensi" value={sale.reference_no} />
            <Field label="Total" value={formatRupiah(num(sale.grand_total))} />
            <Field label="Sudah dibayar" value={formatRupiah(num(sale.paid))} />
            <Field label="Sisa tagihan" value={formatRupiah(balance)} />
            <Field label="Total Kurang Bayar Pelanggan" value={formatRupiah(debt)} />
          </dl>
          <label>
            Nominal pembayaran
            <span className="stepper">
              <input
                name="sale-amount"
                inputMode="numeric"
                autoFocus
                value={entry.amount}
                onChange={(e) => area.setAmount(e.target.value)}
              />
              <button type="button" onClick={() => area.setAmount(String(Math.max(0, balance)))}>
                Bayar sesuai sisa
              </button>
            </span>
          </label>
          <label>
            Metode pembayaran
            <select
              name="sale-method"
              value={entry.method}
              onChange={(e) => {
                const method = e.target.value;
                area.setEntry({ method, ...(method.toLowerCase() === "cash" ? { attachment: null } : {}) });
                area.setMutation({ token: "", message: "", bypass: false });
              }}
            >
              {options.map((o) => (
                <option key={o.value} value={o.value}>
                  {o.label || o.value}
                </option>
              ))}
            </select>
          </label>
          <label>
            Nomor referensi
            <input name="sale-reference" value={entry.reference} onChange={(e) => area.setEntry({ reference: e.target.value })} />
          </label>
          <label>
            Catatan
            <input name="sale-note" value={entry.note} onChange={(e) => area.setEntry({ note: e.target.value })} />
          </label>
          {over && (
            <div className="info">
              <strong>Pembagian ke Nota</strong>
              <p>Kelebihan {formatRupiah(amount - balance)} dapat dikaitkan ke nota pelanggan yang sama.</p>
              {entry.allocations.length > 1 ? (
                entry.allocations.map((a, i) => (
                  <div key={String(a.sale_id)} className="register-row">
                    <label className="check">
                      <input
                        type="checkbox"
                        checked={a.selected}
                        onChange={(e) =>
                          area.setEntry({
                            allocations: entry.allocations.map((x, j) =>
                              j === i
                                ? { ...x, selected: e.target.checked, amount: e.target.checked ? Math.min(x.balance, amount) : 0 }
                                : x,
                            ),
                          })
                        }
                      />
                      {a.reference_no} <small>Sisa {formatRupiah(a.balance)}</small>
                    </label>
                    <input
                      type="number"
                      min={0}
                      max={a.balance}
                      disabled={!a.selected}
                      aria-label={`Alokasi ${a.reference_no}`}
                      value={a.amount}
                      onChange={(e) =>
                        area.setEntry({
                          allocations: entry.allocations.map((x, j) =>
                            j === i ? { ...x, amount: Math.max(0, Math.min(x.balance, Number(e.target.value) || 0)) } : x,
                          ),
                        })
                      }
                    />
                  </div>
                ))
              ) : (
                <p>Pelanggan tidak memiliki nota lain yang belum lunas. Kurangi nominal pembayaran.</p>
              )}
            </div>
          )}
          {needsCheck && (
            <fieldset className="mutation">
              <legend>Cek Mutasi Bank</legend>
              <p className="muted">Pastikan transfer sudah masuk sebelum pembayaran disimpan.</p>
              {canBypass && (
                <label className="check">
                  <input
                    type="checkbox"
                    checked={entry.mutation.bypass}
                    onChange={(e) => area.setMutation({ bypass: e.target.checked, token: "", message: "" })}
                  />
                  Lewati pengecekan
                </label>
              )}
              {entry.mutation.bypass ? (
                <input
                  placeholder="Alasan melewati pengecekan (wajib)"
                  value={entry.mutation.bypassReason}
                  onChange={(e) => area.setMutation({ bypassReason: e.target.value })}
                />
              ) : (
                <div className="row">
                  <input
                    placeholder="Nama pengirim"
                    value={entry.mutation.senderName}
                    onChange={(e) => area.setMutation({ senderName: e.target.value, token: "", message: "" })}
                  />
                  <input
                    type="date"
                    min={yesterday}
                    max={localDate(today)}
                    value={entry.mutation.date}
                    onChange={(e) => area.setMutation({ date: e.target.value, token: "", message: "" })}
                  />
                  <button
                    type="button"
                    disabled={entry.mutation.checking || entry.mutation.token !== ""}
                    onClick={() => void area.checkMutation()}
                  >
                    {entry.mutation.checking
                      ? "Mengecek…"
                      : entry.mutation.token !== ""
                        ? "Mutasi Ditemukan"
                        : labelWithKeys(entryOf("salePayment.checkMutation"))}
                  </button>
                </div>
              )}
              {entry.mutation.message !== "" && <p className="negative">{entry.mutation.message}</p>}
            </fieldset>
          )}
          {entry.method.toLowerCase() !== "cash" && (
            <label className="file">
              Bukti pembayaran
              <span>{entry.attachment ? entry.attachment.name : "Pilih gambar bukti pembayaran"}</span>
              <input
                type="file"
                accept="image/*"
                name="sale-proof"
                onChange={(e) => {
                  void area.pickProof(e.target.files?.[0]);
                  e.target.value = "";
                }}
              />
            </label>
          )}
        </>
      )}
    </DialogForm>
  );
}

// "Ringkasan Kasir": the server's figures of the open register, per method
// with its history, and the doors to adding cash and closing.
import { RefreshCw } from "lucide-react";
import { useEffect } from "react";
import { useStore } from "zustand";
import { memberAt, num, text } from "../core/wire";
import { useShellActions, useShellInstance, useShellState } from "../shell/context";
import type { LayerScreenProps } from "../shell/layers";
import { IconButton } from "../shell/ui";
import { dateTimeText, expectedCash, kindLabel, quantityText, registerAmount, registerAreaOf } from "./register";

function Money({ value, sign }: { value: unknown; sign?: "negative" | "positive" }) {
  const n = num(value);
  const tone = sign ?? (n < 0 ? "negative" : undefined);
  return <span className={tone ? `money ${tone}` : "money"}>{registerAmount(value)}</span>;
}

function Row({ label, value, sign }: { label: string; value: number; sign?: "negative" | "positive" }) {
  return (
    <li className="register-row">
      <span>{label}</span>
      <Money value={value} {...(sign ? { sign } : {})} />
    </li>
  );
}

const at = (record: unknown, path: string): number => num(memberAt(record, path));

const entryTags: Record<string, string> = { sale: "Penjualan", purchase: "Pembelian", expense: "Pengeluaran" };

/** The header's subtitle and its reload button (the footer has one too). */
export function RegisterLayerHeader() {
  const area = registerAreaOf(useShellInstance());
  const loading = useStore(area.store, (s) => s.loading);
  return (
    <>
      <span className="layer-count">Register aktif</span>
      <IconButton
        icon={RefreshCw}
        className="layer-reload"
        label="Muat ulang"
        title="Muat ulang"
        disabled={loading}
        onClick={() => void area.load()}
      />
    </>
  );
}

export function RegisterLayer({ opening }: LayerScreenProps) {
  const shell = useShellInstance();
  const area = registerAreaOf(shell);
  const actions = useShellActions();
  const summary = useShellState((s) => s.register);
  const s = useStore(area.store);
  useEffect(() => {
    void area.load();
  }, [area, opening]);

  const open = summary?.has_open_register === true;
  return (
    <div className="register-layer">
      {s.loading && !summary ? (
        <p className="muted">Memuat ringkasan kasir…</p>
      ) : !open ? (
        <div className="empty">
          <strong>Register belum dibuka</strong>
          <p>Buka register terlebih dahulu sebelum memulai transaksi kasir.</p>
        </div>
      ) : (
        <>
          <div className="register-cards">
            <div className="card-mini">
              <small>Perkiraan Kas</small>
              <Money value={expectedCash(summary)} />
              <small>Dibuka {dateTimeText(summary?.register_open_time)}</small>
            </div>
            <div className="card-mini">
              <small>Total Penjualan</small>
              <Money value={at(summary, "sales/total/paid")} />
            </div>
            <div className="card-mini">
              <small>Non-Tunai</small>
              <Money value={Math.max(0, at(summary, "sales/total/paid") - at(summary, "sales/cash/paid"))} />
            </div>
          </div>
          <h3>Perhitungan Kas</h3>
          <ul className="register-list">
            <Row label="Kas Awal" value={num(summary?.opening_cash)} />
            <Row label="Penjualan Tunai" value={at(summary, "sales/cash/paid")} sign="positive" />
            <Row label="Refund Tunai" value={-Math.abs(num(summary?.cash_refunds))} />
            <Row label="Retur Pelanggan" value={-Math.abs(at(summary, "cash_calc/customer_refund_returns"))} />
            <Row label="Pengeluaran" value={-Math.abs(num(summary?.expenses))} />
            <Row label="Pembayaran Pembelian" value={-Math.abs(num(summary?.purchase_cash_payments))} />
            <Row label="Tarik Tunai" value={-Math.abs(at(summary, "special_cash/tarik_tunai/qty"))} />
          </ul>
          <h3>Histori Kas Awal</h3>
          {s.cashHistory.length === 0 ? (
            <p className="muted">Belum ada histori kas.</p>
          ) : (
            <ul className="register-list">
              {s.cashHistory.map((row, i) => (
                <li key={i} className="register-row">
                  <span>
                    {text(row.type) === "opening" ? "Kas Awal" : "Penambahan Kas"}
                    <small>
                      {dateTimeText(row.date)}
                      {text(row.note) !== "" ? ` · ${text(row.note)}` : ""}
                    </small>
                  </span>
                  <Money value={row.amount} sign="positive" />
                </li>
              ))}
            </ul>
          )}
          <h3>Metode Pembayaran</h3>
          {s.methods.length === 0 ? (
            <p className="muted">Belum ada metode pembayaran yang terpakai.</p>
          ) : (
            <ul className="register-list">
              {s.methods.map((m) => {
                const code = text(m.code);
                const expanded = s.expanded.includes(code);
                const history = s.histories[code];
                const error = s.historyErrors[code] ?? "";
                return (
                  <li key={code || text(m.name)} className="register-method">
                    <button
                      type="button"
                      className="register-row"
                      aria-expanded={expanded}
                      onClick={() => void area.toggleMethod(code)}
                    >
                      <span>{text(m.name) || code}</span>
                      <Money value={text(m.display_amount) !== "" ? m.display_amount : m.paid} />
                      <span aria-hidden="true">{expanded ? "▾" : "▸"}</span>
                    </button>
                    {expanded && (
                      <div className="method-history">
                        {s.historyLoading === code && !history ? (
                          <p className="muted">Memuat histori…</p>
                        ) : error !== "" ? (
                          <p className="negative">{error}</p>
                        ) : history && history.length === 0 ? (
                          <p className="muted">Belum ada histori pembayaran.</p>
                        ) : (
                          (history ?? []).map((h, i) => {
                            const reference = text(h.sale_reference) || text(h.payment_reference);
                            const type = text(h.entry_type);
                            return (
                              <div key={i} className="register-row">
                                <span>
                                  {text(h.customer) || reference || "-"}
                                  <small>
                                    {dateTimeText(h.date)}
                                    {reference !== "" ? ` · ${reference}` : ""}
                                  </small>
                                </span>
                                <span className="tag">{entryTags[type] ?? (type || "-")}</span>
                                <Money value={h.paid} sign={num(h.paid) < 0 ? "negative" : "positive"} />
                              </div>
                            );
                          })
                        )}
                      </div>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
          <h3>Transaksi</h3>
          {s.transactions.length === 0 ? (
            <p className="muted">Belum ada transaksi.</p>
          ) : (
            <ul className="register-list">
              {s.transactions.map((t, i) => (
                <li key={i} className="register-row">
                  <span>
                    {kindLabel(t.kind)}
                    <small>
                      {num(t.transaction_count)} transaksi · {num(t.item_count)} item · Qty {quantityText(t.quantity)}
                    </small>
                  </span>
                  <span>
                    <Money value={t.sales_total} />
                    {num(t.service_revenue) !== 0 && <small>Jasa {registerAmount(t.service_revenue)}</small>}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
      <div className="actions">
        <button type="button" title="Muat ulang" disabled={s.loading} onClick={() => void area.load()}>
          Muat ulang
        </button>
        {open && (
          <>
            <button type="button" onClick={() => actions.openDialog("addRegisterCash")}>
              Uang Kasir
            </button>
            <button type="button" className="primary" onClick={() => area.prepareClose()}>
              Tutup Kasir
            </button>
          </>
        )}
      </div>
    </div>
  );
}

// The sales kept on this computer while the store could not be reached:
// the "Belum terkirim (N)" button, the offline band over the cart and the
// list with sending, reprinting and, for a refused sale, its lines back in
// the cart.
import { useStore } from "zustand";
import { canMarkChecked, isUnsent, offlineBandText, outboxStateText, type OutboxSale } from "../core/outbox";
import { ownerName } from "../shell/moneyCalls";
import { formatDateTime } from "../core/format";
import { useShellActions, useShellInstance, useShellState } from "../shell/context";
import { DialogHeader } from "../shell/ui";
import { keptTotal, offlineOf, pausedText, type Offline, type OfflineState } from "./offline";

function useOffline(): Offline {
  return offlineOf(useShellInstance());
}

function useOfflineState<T>(select: (s: OfflineState) => T): T {
  return useStore(useOffline().store, select);
}

export function OfflineBand() {
  const offline = useShellState((s) => s.connection === "offline" && s.session !== null);
  if (!offline) return null;
  return (
    <p className="offline-band" role="status">
      {offlineBandText}
    </p>
  );
}

export function UnsentButton() {
  const offline = useOffline();
  const count = useOfflineState((s) => s.sales.filter(isUnsent).length);
  if (count === 0) return null;
  return (
    <button type="button" className="unsent-button" onClick={() => offline.open()}>
      Belum terkirim ({count})
    </button>
  );
}

function OutboxRow({ sale, own }: { sale: OutboxSale; own: boolean }) {
  const offline = useOffline();
  const actions = useShellActions();
  return (
    <li className={`outbox-row ${sale.state}`} data-outbox={sale.localNumber}>
      <div className="outbox-main">
        <b>{sale.localNumber}</b>
        {sale.reference !== "" && <span> · {sale.reference}</span>}
        <span className="muted"> · {formatDateTime(sale.at)}</span>
        <span> · {keptTotal(sale)}</span>
        <span className="outbox-state" data-state={sale.state}>
          {" "}
          · {outboxStateText[sale.state]}
        </span>
        {!own && <span className="muted"> · Milik kasir {ownerName(sale.owner)}</span>}
      </div>
      {sale.message !== "" && <div className="outbox-message">{sale.message}</div>}
      <div className="actions">
        <button type="button" onClick={() => void offline.reprint(sale.key)}>
          Cetak ulang
        </button>
        {sale.state === "check" && (
          <button
            type="button"
            onClick={() => {
              actions.closeDialog("outbox");
              void actions.openSideLayer("sales");
            }}
          >
            Periksa daftar penjualan
          </button>
        )}
        {sale.state === "refused" && own && (
          <button type="button" onClick={() => void offline.loadIntoCart(sale.key)}>
            Muat ke keranjang
          </button>
        )}
        {canMarkChecked(sale) && own && (
          <button type="button" onClick={() => void offline.markChecked(sale.key)}>
            Tandai sudah dicek
          </button>
        )}
      </div>
    </li>
  );
}

export function OutboxDialog() {
  const offline = useOffline();
  const actions = useShellActions();
  const sales = useOfflineState((s) => s.sales);
  const sending = useOfflineState((s) => s.sending);
  const paused = useOfflineState((s) => s.paused);
  const owner = actions.intentOwner();
  const others = sales.filter((s) => s.owner !== owner && s.state === "pending").length;
  // The newest first on screen; they are sent oldest first.
  const shown = [...sales].reverse();
  return (
    <div className="card dialog outbox" role="dialog" aria-modal="true" aria-labelledby="outbox-title">
      <DialogHeader id="outbox-title" title="Penjualan offline" onClose={() => actions.closeDialog("outbox")} />
      {paused && <p className="warning">{pausedText}</p>}
      {others > 0 && (
        <p className="muted">{others} penjualan offline milik kasir lain dikirim saat kasir tersebut login kembali.</p>
      )}
      {shown.length === 0 ? (
        <p className="muted">Tidak ada penjualan offline.</p>
      ) : (
        <ul className="outbox-list">
          {shown.map((sale) => (
            <OutboxRow key={sale.key} sale={sale} own={sale.owner === owner} />
          ))}
        </ul>
      )}
      <div className="actions">
        <button type="button" onClick={() => actions.closeDialog("outbox")}>
          Tutup (Esc)
        </button>
        <button type="button" className="primary" disabled={sending} onClick={() => void offline.sendNow()}>
          {sending ? "Mengirim…" : "Kirim sekarang"}
        </button>
      </div>
    </div>
  );
}

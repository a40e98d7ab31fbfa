// "Pembaruan tersedia": the offered version, its notes and the installation's
// progress. No close button; "Nanti" drops the offer until the next check.
import { Download } from "lucide-react";
import { useShellActions, useShellState } from "./context";

export function UpdateDialog() {
  const actions = useShellActions();
  const update = useShellState((s) => s.update);
  const installing = useShellState((s) => s.updateInstalling);
  const downloaded = useShellState((s) => s.updateDownloaded);
  const total = useShellState((s) => s.updateTotal);
  if (!update) return null;
  const percent = total ? Math.min(100, Math.round((downloaded / total) * 100)) : null;
  return (
    <div className="card dialog" role="alertdialog" aria-modal="true" aria-labelledby="update-title">
      <span className="dialog-icon" aria-hidden="true">
        <Download size={22} />
      </span>
      <h2 id="update-title">Pembaruan tersedia</h2>
      <p>
        Sarivo POS Desktop <strong>v{update.version}</strong> siap dipasang.
      </p>
      <p className="register-row">
        <span>
          Versi saat ini <strong>v{update.currentVersion}</strong>
        </span>
        <span aria-hidden="true">→</span>
        <span>
          Versi baru <strong>v{update.version}</strong>
        </span>
      </p>
      {update.notes !== "" && <p className="info update-notes">{update.notes}</p>}
      {installing && (
        <div>
          <p>
            Mengunduh pembaruan… <strong>{percent === null ? "Mohon tunggu" : `${percent}%`}</strong>
          </p>
          {total ? <progress max={total} value={Math.min(downloaded, total)} /> : <progress />}
        </div>
      )}
      <div className="actions">
        <button type="button" disabled={installing} onClick={() => actions.dismissUpdate()}>
          Nanti
        </button>
        <button type="button" className="primary" disabled={installing} onClick={() => void actions.startUpdateInstall()}>
          {installing ? "Memasang…" : "Update sekarang"}
        </button>
      </div>
    </div>
  );
}

// Logout confirmation; Enter and Escape come from the key table.
import { LogOut } from "lucide-react";
import { useShellActions } from "./context";

export function ConfirmLogout() {
  const actions = useShellActions();
  return (
    <div className="card dialog" role="alertdialog" aria-modal="true" aria-labelledby="logout-title">
      <span className="dialog-icon danger" aria-hidden="true">
        <LogOut size={22} />
      </span>
      <h2 id="logout-title">Logout dari POS?</h2>
      <p>Sesi login akan diakhiri. Cart yang belum selesai tetap aman tersimpan di SQLite.</p>
      <div className="actions">
        <button type="button" onClick={() => actions.closeDialog("logoutConfirm")}>
          Batal (Esc)
        </button>
        <button type="button" className="primary" autoFocus onClick={() => void actions.logout()}>
          Ya, logout (Enter)
        </button>
      </div>
    </div>
  );
}

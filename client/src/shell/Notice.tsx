// The one message line; it has its own small store so that a notice never
// re-renders the screens.
import { useStore } from "zustand";
import { useShellInstance } from "./context";

export function Notice() {
  const shell = useShellInstance();
  const message = useStore(shell.notice, (s) => s.text);
  return (
    <div className="notice-region" role="status" aria-live="polite">
      {message !== "" && (
        <div className="notice">
          <strong>Sarivo POS</strong>
          <p>{message}</p>
          <button
            type="button"
            className="icon-button"
            aria-label="Tutup notifikasi"
            onClick={() => shell.actions.showNotice("")}
          >
            ×
          </button>
        </div>
      )}
    </div>
  );
}

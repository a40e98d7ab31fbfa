// Small pieces the shell's and the areas' forms share.
import { RefreshCw, X } from "lucide-react";
import { useState } from "react";
import { failureTextOr } from "../core/failure";

/** A form's busy flag and error text, and a runner that keeps them right. */
export function useBusy() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const run = async (action: () => Promise<void>, fallback: string) => {
    setBusy(true);
    setError("");
    try {
      await action();
    } catch (failure) {
      setError(failureTextOr(failure, fallback));
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, setError, run };
}

export function ErrorBox({ error }: { error: string }) {
  if (error === "") return null;
  return (
    <p className="error" role="alert">
      {error}
    </p>
  );
}

/** A dialog's title with its close button (what Escape presses). */
export function DialogHeader({
  id,
  title,
  onClose,
  disabled = false,
  closeLabel = "Tutup",
}: {
  id: string;
  title: string;
  onClose: () => void;
  disabled?: boolean;
  closeLabel?: string;
}) {
  return (
    <header className="dialog-header">
      <h2 id={id}>{title}</h2>
      <button type="button" className="icon-button" aria-label={closeLabel} disabled={disabled} onClick={onClose}>
        <X size={18} aria-hidden="true" />
      </button>
    </header>
  );
}

/** "Muat ulang": reloads a list. */
export function ReloadButton({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" className="icon-button" title="Muat ulang" aria-label="Muat ulang" onClick={onClick}>
      <RefreshCw size={16} aria-hidden="true" />
    </button>
  );
}

/** The "Dari tanggal" / "Sampai tanggal" pair of a list's filter. */
export function DateRange({
  start,
  end,
  onChange,
}: {
  start: string;
  end: string;
  onChange: (range: { startDate?: string; endDate?: string }) => void;
}) {
  return (
    <>
      <input type="date" aria-label="Dari tanggal" value={start} onChange={(e) => onChange({ startDate: e.target.value })} />
      <input type="date" aria-label="Sampai tanggal" value={end} onChange={(e) => onChange({ endDate: e.target.value })} />
    </>
  );
}

// Small pieces the shell's and the areas' forms share.
import { RefreshCw, X, type LucideIcon } from "lucide-react";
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

/** A button that shows only an icon: its label is its accessible name, `title` its tooltip. */
export function IconButton({
  icon: Icon,
  label,
  size = 16,
  className,
  title,
  disabled,
  onClick,
}: {
  icon: LucideIcon;
  label: string;
  size?: number;
  /** Beside "icon-button": "round", "danger", "accent". */
  className?: string;
  title?: string;
  disabled?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className={className ? `icon-button ${className}` : "icon-button"}
      title={title}
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon size={size} aria-hidden="true" />
    </button>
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
      <IconButton icon={X} size={18} label={closeLabel} disabled={disabled} onClick={onClose} />
    </header>
  );
}

/** "Muat ulang": reloads a list. */
export function ReloadButton({ onClick }: { onClick: () => void }) {
  return <IconButton icon={RefreshCw} label="Muat ulang" title="Muat ulang" onClick={onClick} />;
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

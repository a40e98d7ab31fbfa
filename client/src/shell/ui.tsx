// Small pieces the shell's and the areas' forms share.
import { RefreshCw, X, type LucideIcon } from "lucide-react";
import { useState, type KeyboardEvent, type ReactNode } from "react";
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

/**
 * A dialog that is a form: the modal card, its title with the close button,
 * the fields, then "Batal" and the submit button (any `extraActions` before
 * them). While `busy` nothing closes it or submits it again; while `loading`
 * the close button waits and the buttons below are not shown yet.
 */
export function DialogForm({
  id,
  title,
  className,
  onSubmit,
  onClose,
  onKeyDown,
  busy = false,
  loading = false,
  submitLabel,
  busyLabel = submitLabel,
  submitDisabled = false,
  cancelLabel = "Batal",
  extraActions,
  children,
}: {
  /** The title's id, which names the dialog. */
  id: string;
  title: string;
  /** Beside "card dialog". */
  className?: string;
  onSubmit: () => void;
  onClose: () => void;
  onKeyDown?: (event: KeyboardEvent<HTMLFormElement>) => void;
  busy?: boolean;
  loading?: boolean;
  submitLabel: string;
  busyLabel?: string;
  submitDisabled?: boolean;
  cancelLabel?: string;
  extraActions?: ReactNode;
  children: ReactNode;
}) {
  return (
    <form
      className={className ? `card dialog ${className}` : "card dialog"}
      role="dialog"
      aria-modal="true"
      aria-labelledby={id}
      onKeyDown={onKeyDown}
      onSubmit={(e) => {
        e.preventDefault();
        onSubmit();
      }}
    >
      <DialogHeader id={id} title={title} onClose={onClose} disabled={busy || loading} />
      {children}
      {!loading && (
        <div className="actions">
          {extraActions}
          <button type="button" disabled={busy} onClick={onClose}>
            {cancelLabel}
          </button>
          <button type="submit" className="primary" disabled={busy || submitDisabled}>
            {busy ? busyLabel : submitLabel}
          </button>
        </div>
      )}
    </form>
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

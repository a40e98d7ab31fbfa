// The web view's local storage. Reads and removals never throw (storage can
// be missing, and a cashier's work must go on); a write throws when storage
// is missing or full, so that a caller that must know (a kept cart, an
// intent) can tell.

export function readLocal(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  window.localStorage.setItem(key, value);
}

export function removeLocal(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // nothing to remove
  }
}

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

// Every key this client keeps in the web view's storage. A stored key is a
// format: changing one here loses what earlier versions kept under it.
export const storageKeys = {
  loginHost: "sarivo-login-host",
  loginUsername: "sarivo-login-username",
  loginHostMigrated: "sarivo-login-empty-host-migrated",
  theme: "sarivo-pos-theme",
  addProductMode: "sarivo-pos-add-product-mode",
  camera: "sarivo-pos-camera",
  receiptPaper: "sarivo-receipt-paper",
  printer: "sarivo-printer",
  deviceId: "sarivo-pos-desktop-device-id",
  /** Kept by earlier versions in the clear; read once to move, then removed. */
  oldSession: "sarivo-pos-desktop-session",
  oldPassword: "sarivo-login-password",
  outbox: "sarivo-pos-outbox",
  /** Where the web view itself keeps what the app's database keeps in the program. */
  preferences: (scope: string) => `sarivo-pos-preferences:${scope}`,
  cart: (scope: string) => `sarivo-pos-cart:${scope}`,
  config: (scope: string) => `sarivo-pos-config:${scope}`,
  catalog: (scope: string, warehouseId: string) => `sarivo-pos-catalog:${scope}|${warehouseId}`,
  owner: (scope: string) => `sarivo-pos-owner:${scope}`,
  intent: (owner: string, kind: string) => `sarivo-pos-intent:${owner}|${kind}`,
  intentPattern: /^sarivo-pos-intent:(.*)\|([a-z-]+)$/,
} as const;

// The cashier's local cache: cart snapshot, preferences, catalog and
// thumbnails, per store host. SQLite through the host; local storage in a
// plain browser (no thumbnails there).
import { invoke, isInsideHost, type SqlValue } from "./host";
import { isRecord, parseJson, readLocal, text, writeLocal } from "./storage";
import type { CartSnapshot, Id, PosPreferences } from "./types";

const database = "sqlite:sarivo-pos.db";

export function scopeHost(host: string): string {
  return host.trim().toLowerCase().replace(/\/+$/, "");
}

export function preferenceScope(host: string, username: string): string {
  return `${scopeHost(host)}::${username.trim().toLowerCase() || "default"}`;
}

// Each connection opens once for the life of the client; callers share the
// opening, and a failed opening stays failed.
type Opening = Promise<void>;
let cartConnection: Opening | null = null;
let catalogConnection: Opening | null = null;

async function execute(query: string, values: SqlValue[] = []): Promise<void> {
  await invoke("sql_execute", { db: database, query, values });
}

async function select(query: string, values: SqlValue[]): Promise<Record<string, unknown>[]> {
  return invoke("sql_select", { db: database, query, values });
}

function openCart(): Opening {
  cartConnection ??= (async () => {
    await invoke("sql_load", { db: database });
    await execute(
      "CREATE TABLE IF NOT EXISTS pos_cart_snapshots (scope TEXT PRIMARY KEY NOT NULL, cart_json TEXT NOT NULL, customer_json TEXT, updated_at INTEGER NOT NULL)",
    );
    // Files from before the customer was kept with the cart lack the column.
    await execute("ALTER TABLE pos_cart_snapshots ADD COLUMN customer_json TEXT").catch(() => undefined);
    await execute(
      "CREATE TABLE IF NOT EXISTS pos_user_preferences (scope TEXT PRIMARY KEY NOT NULL, warehouse_id TEXT, biller_id TEXT, updated_at INTEGER NOT NULL)",
    );
  })();
  return cartConnection;
}

function openCatalog(): Opening {
  catalogConnection ??= (async () => {
    await invoke("sql_load", { db: database });
    await execute(
      "CREATE TABLE IF NOT EXISTS pos_product_catalog (scope TEXT NOT NULL, warehouse_id TEXT NOT NULL, products_json TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (scope, warehouse_id))",
    );
    await execute(
      "CREATE TABLE IF NOT EXISTS pos_product_thumbnails (scope TEXT NOT NULL, image_url TEXT NOT NULL, data_url TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (scope, image_url))",
    );
  })();
  return catalogConnection;
}

/** Forgets the opened connections (tests start from a fresh client). */
export function resetLocalStoreConnections(): void {
  cartConnection = null;
  catalogConnection = null;
}

export async function readPreferences(host: string, username: string): Promise<PosPreferences> {
  const empty = { warehouseId: "", billerId: "" };
  try {
    const scope = preferenceScope(host, username);
    if (!isInsideHost()) {
      const value = parseJson(readLocal(`sarivo-pos-preferences:${scope}`) ?? "{}");
      return isRecord(value) ? { warehouseId: text(value.warehouseId), billerId: text(value.billerId) } : empty;
    }
    await openCart();
    const [row] = await select("SELECT warehouse_id, biller_id FROM pos_user_preferences WHERE scope = $1 LIMIT 1", [scope]);
    return row ? { warehouseId: text(row.warehouse_id), billerId: text(row.biller_id) } : empty;
  } catch {
    return empty;
  }
}

export async function writePreferences(host: string, username: string, preferences: PosPreferences): Promise<void> {
  const scope = preferenceScope(host, username);
  if (!isInsideHost()) {
    writeLocal(`sarivo-pos-preferences:${scope}`, JSON.stringify(preferences));
    return;
  }
  await openCart();
  await execute(
    "INSERT INTO pos_user_preferences (scope, warehouse_id, biller_id, updated_at) VALUES ($1, $2, $3, $4) " +
      "ON CONFLICT(scope) DO UPDATE SET warehouse_id = excluded.warehouse_id, biller_id = excluded.biller_id, updated_at = excluded.updated_at",
    [scope, preferences.warehouseId || null, preferences.billerId || null, Date.now()],
  );
}

export async function readCartSnapshot<Line, Customer>(host: string): Promise<CartSnapshot<Line, Customer>> {
  const empty = { cart: [], customer: null };
  try {
    const scope = scopeHost(host);
    if (!isInsideHost()) {
      const value = parseJson(readLocal(`sarivo-pos-cart:${scope}`) ?? "[]");
      if (Array.isArray(value)) return { cart: value as Line[], customer: null };
      if (!isRecord(value)) return empty;
      return {
        cart: Array.isArray(value.cart) ? (value.cart as Line[]) : [],
        customer: (value.customer ?? null) as Customer | null,
      };
    }
    await openCart();
    const [row] = await select("SELECT cart_json, customer_json FROM pos_cart_snapshots WHERE scope = $1 LIMIT 1", [scope]);
    if (!row) return empty;
    const cart = typeof row.cart_json === "string" && row.cart_json !== "" ? (JSON.parse(row.cart_json) as unknown) : [];
    const customer = typeof row.customer_json === "string" ? (JSON.parse(row.customer_json) as unknown) : null;
    return { cart: Array.isArray(cart) ? (cart as Line[]) : [], customer: (customer ?? null) as Customer | null };
  } catch {
    return empty;
  }
}

export async function writeCartSnapshot(host: string, cart: unknown[], customer: unknown): Promise<void> {
  const scope = scopeHost(host);
  const hasCustomer = customer !== null && customer !== undefined;
  if (!isInsideHost()) {
    writeLocal(`sarivo-pos-cart:${scope}`, JSON.stringify({ cart, customer: hasCustomer ? customer : null }));
    return;
  }
  await openCart();
  await execute(
    "INSERT INTO pos_cart_snapshots (scope, cart_json, customer_json, updated_at) VALUES ($1, $2, $3, $4) " +
      "ON CONFLICT(scope) DO UPDATE SET cart_json = excluded.cart_json, customer_json = excluded.customer_json, updated_at = excluded.updated_at",
    [scope, JSON.stringify(cart), hasCustomer ? JSON.stringify(customer) : null, Date.now()],
  );
}

export async function readCatalogCache(host: string, warehouseId: Id): Promise<unknown[]> {
  try {
    const scope = scopeHost(host);
    if (!isInsideHost()) {
      const value = parseJson(readLocal(`sarivo-pos-catalog:${scope}|${text(warehouseId)}`) ?? "[]");
      return Array.isArray(value) ? value : [];
    }
    await openCatalog();
    const [row] = await select("SELECT products_json FROM pos_product_catalog WHERE scope = $1 AND warehouse_id = $2 LIMIT 1", [
      scope,
      text(warehouseId),
    ]);
    const products = row && typeof row.products_json === "string" ? (JSON.parse(row.products_json) as unknown) : [];
    return Array.isArray(products) ? products : [];
  } catch {
    return [];
  }
}

export async function writeCatalogCache(host: string, warehouseId: Id, products: unknown[]): Promise<void> {
  const scope = scopeHost(host);
  if (!isInsideHost()) {
    writeLocal(`sarivo-pos-catalog:${scope}|${text(warehouseId)}`, JSON.stringify(products));
    return;
  }
  await openCatalog();
  await execute(
    "INSERT INTO pos_product_catalog (scope, warehouse_id, products_json, updated_at) VALUES ($1, $2, $3, $4) " +
      "ON CONFLICT(scope, warehouse_id) DO UPDATE SET products_json = excluded.products_json, updated_at = excluded.updated_at",
    [scope, text(warehouseId), JSON.stringify(products), Date.now()],
  );
}

export async function readThumbnailCache(host: string): Promise<Map<string, string>> {
  const thumbnails = new Map<string, string>();
  if (!isInsideHost()) return thumbnails;
  try {
    await openCatalog();
    for (const row of await select("SELECT image_url, data_url FROM pos_product_thumbnails WHERE scope = $1", [
      scopeHost(host),
    ])) {
      thumbnails.set(text(row.image_url), text(row.data_url));
    }
  } catch {
    thumbnails.clear();
  }
  return thumbnails;
}

export async function cacheThumbnail(host: string, imageUrl: string): Promise<string> {
  if (!isInsideHost()) return imageUrl;
  const dataUrl = await invoke("fetch_image", { url: imageUrl });
  await openCatalog();
  await execute(
    "INSERT INTO pos_product_thumbnails (scope, image_url, data_url, updated_at) VALUES ($1, $2, $3, $4) " +
      "ON CONFLICT(scope, image_url) DO UPDATE SET data_url = excluded.data_url, updated_at = excluded.updated_at",
    [scopeHost(host), imageUrl, dataUrl, Date.now()],
  );
  return dataUrl;
}

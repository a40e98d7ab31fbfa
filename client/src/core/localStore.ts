// The cashier's local cache: cart snapshot, preferences, catalog and
// thumbnails, per store host. SQLite through the host; local storage in a
// plain browser (no thumbnails there).
import type { SqlValue } from "./host";
import { sharesSubject, type Intent, type IntentKind, type IntentLedger } from "./intents";
import type { OutboxSale, OutboxState, OutboxStore } from "./outbox";
import { perBridge } from "./perBridge";
import { platform } from "./platform";
import { readLocal, removeLocal, storageKeys, writeLocal } from "./webStorage";
import { isRecord, parseJson, text } from "./wire";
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
const connections = perBridge(() => ({
  database: null as Opening | null,
  cart: null as Opening | null,
  catalog: null as Opening | null,
  /** Records read ahead at a start, each taken once. */
  readsAhead: new Map<string, Promise<unknown>>(),
  /** Every intent, read once and then kept beside the file's. */
  intents: null as Promise<Intent[]> | null,
}));

/** Makes tables: no record changes, so nothing read ahead is dropped. */
async function define(query: string): Promise<void> {
  await platform().sql.execute(database, query, []);
}

/** The database file, open; its tables may not be made yet. */
function loaded(): Opening {
  const open = connections();
  open.database ??= platform()
    .sql.load(database)
    .then(() => undefined);
  return open.database;
}

async function execute(query: string, values: SqlValue[] = []): Promise<void> {
  // A write makes what was read ahead stale.
  connections().readsAhead.clear();
  await platform().sql.execute(database, query, values);
}

async function select(query: string, values: SqlValue[]): Promise<Record<string, unknown>[]> {
  return platform().sql.select(database, query, values);
}

function openCart(): Opening {
  const open = connections();
  open.cart ??= (async () => {
    await loaded();
    // Files from before the customer was kept with the cart lack the column.
    const tables = await select(
      "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name IN ('pos_cart_snapshots', 'pos_intents')",
      [],
    );
    const lacks = (table: string, column: string) => {
      const found = tables.find((t) => t.name === table);
      return found !== undefined && !text(found.sql).includes(column);
    };
    const addCustomer = lacks("pos_cart_snapshots", "customer_json");
    const addOvertaken = lacks("pos_intents", "overtaken_by");
    // One call, one transaction: a start waits for one round trip here, not one per table.
    await define(
      [
        ...(addCustomer ? ["ALTER TABLE pos_cart_snapshots ADD COLUMN customer_json TEXT"] : []),
        ...(addOvertaken ? ["ALTER TABLE pos_intents ADD COLUMN overtaken_by TEXT NOT NULL DEFAULT ''"] : []),
        "CREATE TABLE IF NOT EXISTS pos_cart_snapshots (scope TEXT PRIMARY KEY NOT NULL, cart_json TEXT NOT NULL, customer_json TEXT, updated_at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS pos_user_preferences (scope TEXT PRIMARY KEY NOT NULL, warehouse_id TEXT, biller_id TEXT, updated_at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS pos_intents (owner TEXT NOT NULL, kind TEXT NOT NULL, idempotency_key TEXT NOT NULL, subject TEXT NOT NULL, digest TEXT NOT NULL, request_json TEXT NOT NULL, updated_at INTEGER NOT NULL, overtaken_by TEXT NOT NULL DEFAULT '', PRIMARY KEY (owner, kind))",
        // Whose session is kept for a store host: the store's own name for the signed-in user.
        "CREATE TABLE IF NOT EXISTS pos_session_owners (host TEXT PRIMARY KEY NOT NULL, owner TEXT NOT NULL, updated_at INTEGER NOT NULL)",
        // Sales made offline, in the order they were made (seq).
        "CREATE TABLE IF NOT EXISTS pos_outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL, local_number TEXT NOT NULL, idempotency_key TEXT NOT NULL UNIQUE, request_json TEXT NOT NULL, receipt_json TEXT NOT NULL, sold_at INTEGER NOT NULL, state TEXT NOT NULL, reference TEXT NOT NULL DEFAULT '', sale_id TEXT NOT NULL DEFAULT '', message TEXT NOT NULL DEFAULT '', updated_at INTEGER NOT NULL)",
        // What a restart during an outage needs to sell: the last configuration and payment methods.
        "CREATE TABLE IF NOT EXISTS pos_config_cache (scope TEXT PRIMARY KEY NOT NULL, config_json TEXT NOT NULL, methods_json TEXT NOT NULL, updated_at INTEGER NOT NULL)",
      ].join("; "),
    );
  })();
  return open.cart;
}

/** Opens the app's database ahead of its first use (a start reads from it at once). */
export function openLocalStore(): void {
  if (platform().insideHost) openCart().catch(() => undefined);
}

// Reads begun before anything is drawn, each taken once by the first reader
// of the same record; any write drops them all (they could be stale).

function readAhead<T>(key: string, read: () => Promise<T>): Promise<T> {
  const { readsAhead } = connections();
  const ahead = readsAhead.get(key) as Promise<T> | undefined;
  readsAhead.delete(key);
  return ahead ?? read();
}

/**
 * At a start, before the first screen is drawn: the database opens, and the
 * last sign-in's kept configuration, saved choices and cart are read while the
 * secret store is asked for the session.
 */
export function readAheadForStart(host: string, username: string): void {
  if (!platform().insideHost) return;
  openLocalStore();
  if (host.trim() === "") return;
  const keep = (key: string, read: Promise<unknown>) => {
    read.catch(() => undefined);
    connections().readsAhead.set(key, read);
  };
  const scope = preferenceScope(host, username);
  keep(`config ${scope}`, sqlBackend.readConfig(scope));
  keep(`preferences ${scope}`, sqlBackend.readPreferences(scope));
  keep(`cart ${scopeHost(host)}`, sqlBackend.readCart(scopeHost(host)));
}

function openCatalog(): Opening {
  const open = connections();
  open.catalog ??= (async () => {
    await loaded();
    await define(
      "CREATE TABLE IF NOT EXISTS pos_product_catalog (scope TEXT NOT NULL, warehouse_id TEXT NOT NULL, products_json TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (scope, warehouse_id))",
    );
    await define(
      "CREATE TABLE IF NOT EXISTS pos_product_thumbnails (scope TEXT NOT NULL, image_url TEXT NOT NULL, data_url TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (scope, image_url))",
    );
  })();
  return open.catalog;
}

/** Where the records live: SQLite through the host, or the browser's storage. */
interface Backend {
  readPreferences(scope: string): Promise<PosPreferences | null>;
  writePreferences(scope: string, preferences: PosPreferences): Promise<void>;
  readCart(scope: string): Promise<{ cart: unknown; customer: unknown } | null>;
  writeCart(scope: string, cart: unknown[], customer: unknown): Promise<void>;
  readIntent(owner: string, kind: IntentKind): Promise<Intent | null>;
  /** The intent, and the cart given with it, in one transaction. */
  writeIntent(intent: Intent, cart: ScopedCart | null): Promise<void>;
  dropIntent(intent: Intent): Promise<void>;
  intentsWithSubject(kind: IntentKind, subject: string): Promise<Intent[]>;
  /** The emptied cart and the sale's intent gone, together or not at all. */
  finishSale(scope: string, cart: unknown[], customer: unknown, intent: Intent): Promise<void>;
  /** The outbox row, the emptied cart and the end of the sale's intent (if any), together or not at all. */
  finishOfflineSale(scope: string, cart: unknown[], customer: unknown, sale: OutboxSale): Promise<void>;
  listOutbox(scope: string): Promise<OutboxSale[]>;
  overtakeIntent(intent: Intent, by: string): Promise<void>;
  /** Intents and outbox rows of one owner move to another; an intent already kept there stays where it was. */
  reown(from: string, to: string): Promise<void>;
  /** The owner name kept for a store host's session: "" when it was cleared (a sign-in under way), null when none was ever kept. */
  readOwner(scope: string): Promise<string | null>;
  /** "" clears it: not known until the store names the user. */
  writeOwner(scope: string, owner: string): Promise<void>;
  updateOutbox(sale: OutboxSale): Promise<void>;
  readConfig(scope: string): Promise<{ config: unknown; methods: unknown } | null>;
  writeConfig(scope: string, config: unknown, methods: unknown): Promise<void>;
  /** The catalog's JSON text as stored, "" when none. */
  readCatalog(scope: string, warehouseId: string): Promise<string>;
  writeCatalog(scope: string, warehouseId: string, products: unknown[]): Promise<void>;
  /** All thumbnails of a scope, or only those of the given addresses. */
  readThumbnails(scope: string, urls?: readonly string[]): Promise<Map<string, string>>;
  thumbnailUrls(scope: string): Promise<Set<string>>;
  cacheThumbnail(scope: string, imageUrl: string): Promise<string>;
  /** Stores several downloaded pictures in one write. */
  storeThumbnails(scope: string, pictures: ReadonlyMap<string, string>): Promise<void>;
}

/** A host's cart to keep, with the scope it is kept under. */
interface ScopedCart {
  scope: string;
  cart: unknown[];
  customer: unknown;
}

/** The cart's write, its four values (scope, cart, customer, time) numbered from `first`. */
const writeCartSqlAt = (first: number) =>
  `INSERT INTO pos_cart_snapshots (scope, cart_json, customer_json, updated_at) VALUES ($${first}, $${first + 1}, $${first + 2}, $${first + 3}) ` +
  "ON CONFLICT(scope) DO UPDATE SET cart_json = excluded.cart_json, customer_json = excluded.customer_json, updated_at = excluded.updated_at";
const cartValues = (cart: ScopedCart): SqlValue[] => [
  cart.scope,
  JSON.stringify(cart.cart),
  cart.customer === null ? null : JSON.stringify(cart.customer),
  Date.now(),
];
const dropIntentSql = "DELETE FROM pos_intents WHERE owner = $1 AND kind = $2 AND idempotency_key = $3";

// The intents' rows, read once and then kept in step with each write this
// client makes (the only writer of the file: one client runs per machine), so
// a money call looks for an earlier attempt without a disk read before its
// request. A failed write may or may not have landed: the rows are read again.
function intentRows(): Promise<Intent[]> {
  const known = connections().intents;
  if (known !== null) return known;
  const reading = (async () => {
    await openCart();
    const rows = await select(
      "SELECT owner, kind, idempotency_key, subject, digest, request_json, updated_at, overtaken_by FROM pos_intents",
      [],
    );
    return rows.map((row) => intentOfRow(text(row.owner), text(row.kind) as IntentKind, row));
  })();
  keepIntents(reading);
  return reading;
}

/** A failed read is not kept: the next look reads the file again. */
function keepIntents(rows: Promise<Intent[]>): void {
  connections().intents = rows;
  rows.catch(() => {
    if (connections().intents === rows) connections().intents = null;
  });
}

/** Runs a write of intent rows, then applies the same change to the rows known. */
async function changingIntents(write: () => Promise<void>, change: (rows: Intent[]) => Intent[]): Promise<void> {
  await openCart();
  try {
    await write();
  } catch (failure) {
    connections().intents = null;
    throw failure;
  }
  // Applied to a read still on its way too: each change gives the same rows whether or not the read saw it.
  const known = connections().intents;
  if (known !== null) keepIntents(known.then(change));
}

const without =
  (gone: Pick<Intent, "owner" | "kind" | "key">) =>
  (rows: Intent[]): Intent[] =>
    rows.filter((i) => i.owner !== gone.owner || i.kind !== gone.kind || i.key !== gone.key);

function intentOfRow(owner: string, kind: IntentKind, row: Record<string, unknown>): Intent {
  return {
    owner,
    kind,
    key: text(row.idempotency_key),
    subject: text(row.subject),
    digest: text(row.digest),
    request: parseJson(text(row.request_json)) ?? null,
    at: Number(row.updated_at) || 0,
    ...(text(row.overtaken_by) !== "" ? { overtakenBy: text(row.overtaken_by) } : {}),
  };
}

const outboxStates: readonly OutboxState[] = ["pending", "sent", "refused", "check", "reloaded", "checked"];

function outboxOfRow(row: Record<string, unknown>): OutboxSale {
  const state = text(row.state) as OutboxState;
  return {
    owner: text(row.owner),
    localNumber: text(row.local_number),
    key: text(row.idempotency_key),
    request: parseJson(text(row.request_json)) ?? null,
    receipt: parseJson(text(row.receipt_json)) ?? null,
    at: Number(row.sold_at) || 0,
    // An unknown state is sent again under its key: the store tells what became of it.
    state: outboxStates.includes(state) ? state : "pending",
    reference: text(row.reference),
    saleId: text(row.sale_id),
    message: text(row.message),
  };
}

const outboxColumns =
  "owner, local_number, idempotency_key, request_json, receipt_json, sold_at, state, reference, sale_id, message";

const parsed = (value: unknown): unknown => (typeof value === "string" && value !== "" ? (JSON.parse(value) as unknown) : null);

const sqlBackend: Backend = {
  async readPreferences(scope) {
    // The open file is enough: the tables' making only adds a column to the carts' table.
    await loaded();
    const [row] = await select("SELECT warehouse_id, biller_id FROM pos_user_preferences WHERE scope = $1 LIMIT 1", [scope]);
    return row ? { warehouseId: text(row.warehouse_id), billerId: text(row.biller_id) } : null;
  },
  async writePreferences(scope, preferences) {
    await openCart();
    await execute(
      "INSERT INTO pos_user_preferences (scope, warehouse_id, biller_id, updated_at) VALUES ($1, $2, $3, $4) " +
        "ON CONFLICT(scope) DO UPDATE SET warehouse_id = excluded.warehouse_id, biller_id = excluded.biller_id, updated_at = excluded.updated_at",
      [scope, preferences.warehouseId || null, preferences.billerId || null, Date.now()],
    );
  },
  async readCart(scope) {
    const read = async () => {
      const [row] = await select("SELECT cart_json, customer_json FROM pos_cart_snapshots WHERE scope = $1 LIMIT 1", [scope]);
      return row ? { cart: parsed(row.cart_json) ?? [], customer: parsed(row.customer_json) } : null;
    };
    // A file of this version has the table as read here, so a start does not wait for the
    // tables' check; a new file or an older table's form fails the read, which waits then.
    await loaded();
    return read().catch(async () => {
      await openCart();
      return read();
    });
  },
  async writeCart(scope, cart, customer) {
    await openCart();
    await execute(writeCartSqlAt(1), cartValues({ scope, cart, customer }));
  },
  async readIntent(owner, kind) {
    return (await intentRows()).find((i) => i.owner === owner && i.kind === kind) ?? null;
  },
  async writeIntent(intent, cart) {
    const values: SqlValue[] = [
      intent.owner,
      intent.kind,
      intent.key,
      intent.subject,
      intent.digest,
      JSON.stringify(intent.request),
      intent.at,
    ];
    // One call: the host runs its statements as one transaction (one sync of the file, not two).
    const withCart = cart ? `; ${writeCartSqlAt(values.length + 1)}` : "";
    if (cart) values.push(...cartValues(cart));
    await changingIntents(
      () =>
        execute(
          "INSERT INTO pos_intents (owner, kind, idempotency_key, subject, digest, request_json, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7) " +
            "ON CONFLICT(owner, kind) DO UPDATE SET idempotency_key = excluded.idempotency_key, subject = excluded.subject, " +
            "digest = excluded.digest, request_json = excluded.request_json, updated_at = excluded.updated_at, overtaken_by = ''" +
            withCart,
          values,
        ),
      // Kept as the file holds it (its request read back from the JSON text), not the caller's live object.
      (rows) => [
        ...rows.filter((i) => i.owner !== intent.owner || i.kind !== intent.kind),
        { ...withoutMark(intent), request: parseJson(JSON.stringify(intent.request)) ?? null },
      ],
    );
  },
  async overtakeIntent(intent, by) {
    await changingIntents(
      () =>
        execute("UPDATE pos_intents SET overtaken_by = $4 WHERE owner = $1 AND kind = $2 AND idempotency_key = $3", [
          intent.owner,
          intent.kind,
          intent.key,
          by,
        ]),
      (rows) =>
        rows.map((i) =>
          i.owner === intent.owner && i.kind === intent.kind && i.key === intent.key ? { ...i, overtakenBy: by } : i,
        ),
    );
  },
  async reown(from, to) {
    await openCart();
    try {
      await execute(
        "UPDATE OR IGNORE pos_intents SET owner = $2 WHERE owner = $1; UPDATE pos_outbox SET owner = $2 WHERE owner = $1",
        [from, to],
      );
    } finally {
      connections().intents = null;
    }
  },
  async readOwner(scope) {
    await openCart();
    const [row] = await select("SELECT owner FROM pos_session_owners WHERE host = $1 LIMIT 1", [scope]);
    return row ? text(row.owner) : null;
  },
  async writeOwner(scope, owner) {
    await openCart();
    await execute(
      "INSERT INTO pos_session_owners (host, owner, updated_at) VALUES ($1, $2, $3) " +
        "ON CONFLICT(host) DO UPDATE SET owner = excluded.owner, updated_at = excluded.updated_at",
      [scope, owner, Date.now()],
    );
  },
  async dropIntent(intent) {
    await changingIntents(() => execute(dropIntentSql, [intent.owner, intent.kind, intent.key]), without(intent));
  },
  async intentsWithSubject(kind, subject) {
    return (await intentRows()).filter((i) => i.kind === kind && sharesSubject(i.subject, subject));
  },
  async finishSale(scope, cart, customer, intent) {
    // One call: the host runs its statements as one transaction.
    await changingIntents(
      () =>
        execute(`${dropIntentSql}; ${writeCartSqlAt(4)}`, [
          intent.owner,
          intent.kind,
          intent.key,
          ...cartValues({ scope, cart, customer }),
        ]),
      without(intent),
    );
  },
  async finishOfflineSale(scope, cart, customer, sale) {
    // One call: the host runs its statements as one transaction.
    await changingIntents(
      () =>
        execute(
          `INSERT INTO pos_outbox (${outboxColumns}, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11); ` +
            "DELETE FROM pos_intents WHERE owner = $1 AND kind = 'sale' AND idempotency_key = $3; " +
            "INSERT INTO pos_cart_snapshots (scope, cart_json, customer_json, updated_at) VALUES ($12, $13, $14, $11) " +
            "ON CONFLICT(scope) DO UPDATE SET cart_json = excluded.cart_json, customer_json = excluded.customer_json, updated_at = excluded.updated_at",
          [
            sale.owner,
            sale.localNumber,
            sale.key,
            JSON.stringify(sale.request),
            JSON.stringify(sale.receipt),
            sale.at,
            sale.state,
            sale.reference,
            sale.saleId,
            sale.message,
            Date.now(),
            scope,
            JSON.stringify(cart),
            customer === null ? null : JSON.stringify(customer),
          ],
        ),
      without({ owner: sale.owner, kind: "sale", key: sale.key }),
    );
  },
  async listOutbox(scope) {
    await openCart();
    const prefix = `${scope}::`;
    const rows = await select(`SELECT ${outboxColumns} FROM pos_outbox WHERE substr(owner, 1, length($1)) = $1 ORDER BY seq`, [
      prefix,
    ]);
    return rows.map(outboxOfRow);
  },
  async updateOutbox(sale) {
    await openCart();
    await execute(
      "UPDATE pos_outbox SET state = $1, reference = $2, sale_id = $3, message = $4, updated_at = $5 WHERE idempotency_key = $6",
      [sale.state, sale.reference, sale.saleId, sale.message, Date.now(), sale.key],
    );
  },
  async readConfig(scope) {
    await loaded();
    const [row] = await select("SELECT config_json, methods_json FROM pos_config_cache WHERE scope = $1 LIMIT 1", [scope]);
    return row ? { config: parsed(row.config_json), methods: parsed(row.methods_json) } : null;
  },
  async writeConfig(scope, config, methods) {
    await openCart();
    await execute(
      "INSERT INTO pos_config_cache (scope, config_json, methods_json, updated_at) VALUES ($1, $2, $3, $4) " +
        "ON CONFLICT(scope) DO UPDATE SET config_json = excluded.config_json, methods_json = excluded.methods_json, updated_at = excluded.updated_at",
      [scope, JSON.stringify(config), JSON.stringify(methods), Date.now()],
    );
  },
  async readCatalog(scope, warehouseId) {
    await openCatalog();
    const [row] = await select("SELECT products_json FROM pos_product_catalog WHERE scope = $1 AND warehouse_id = $2 LIMIT 1", [
      scope,
      warehouseId,
    ]);
    return row ? text(row.products_json) : "";
  },
  async writeCatalog(scope, warehouseId, products) {
    await openCatalog();
    await execute(
      "INSERT INTO pos_product_catalog (scope, warehouse_id, products_json, updated_at) VALUES ($1, $2, $3, $4) " +
        "ON CONFLICT(scope, warehouse_id) DO UPDATE SET products_json = excluded.products_json, updated_at = excluded.updated_at",
      [scope, warehouseId, JSON.stringify(products), Date.now()],
    );
  },
  async readThumbnails(scope, urls) {
    const thumbnails = new Map<string, string>();
    await openCatalog();
    const only = urls === undefined ? "" : ` AND image_url IN (${urls.map((_, i) => `$${i + 2}`).join(", ")})`;
    if (urls?.length === 0) return thumbnails;
    for (const row of await select(`SELECT image_url, data_url FROM pos_product_thumbnails WHERE scope = $1${only}`, [
      scope,
      ...(urls ?? []),
    ])) {
      thumbnails.set(text(row.image_url), text(row.data_url));
    }
    return thumbnails;
  },
  async thumbnailUrls(scope) {
    await openCatalog();
    const rows = await select("SELECT image_url FROM pos_product_thumbnails WHERE scope = $1", [scope]);
    return new Set(rows.map((row) => text(row.image_url)));
  },
  async cacheThumbnail(scope, imageUrl) {
    const dataUrl = await platform().images.fetch(imageUrl);
    await openCatalog();
    await execute(
      "INSERT INTO pos_product_thumbnails (scope, image_url, data_url, updated_at) VALUES ($1, $2, $3, $4) " +
        "ON CONFLICT(scope, image_url) DO UPDATE SET data_url = excluded.data_url, updated_at = excluded.updated_at",
      [scope, imageUrl, dataUrl, Date.now()],
    );
    return dataUrl;
  },
  async storeThumbnails(scope, pictures) {
    if (pictures.size === 0) return;
    await openCatalog();
    const rows = [...pictures].map((_, i) => `($1, $${i * 2 + 2}, $${i * 2 + 3}, $${pictures.size * 2 + 2})`);
    await execute(
      `INSERT INTO pos_product_thumbnails (scope, image_url, data_url, updated_at) VALUES ${rows.join(", ")} ` +
        "ON CONFLICT(scope, image_url) DO UPDATE SET data_url = excluded.data_url, updated_at = excluded.updated_at",
      [scope, ...[...pictures].flat(), Date.now()],
    );
  },
};

// A plain browser keeps the same records in local storage; thumbnails stay remote.
const browserBackend: Backend = {
  readPreferences: (scope) =>
    Promise.resolve(
      parsedRecord(readLocal(storageKeys.preferences(scope)), (v) => ({
        warehouseId: text(v.warehouseId),
        billerId: text(v.billerId),
      })),
    ),
  writePreferences: (scope, preferences) =>
    Promise.resolve(writeLocal(storageKeys.preferences(scope), JSON.stringify(preferences))),
  readCart(scope) {
    const value = parseJson(readLocal(storageKeys.cart(scope)) ?? "null");
    if (Array.isArray(value)) return Promise.resolve({ cart: value, customer: null });
    return Promise.resolve(isRecord(value) ? { cart: value.cart ?? [], customer: value.customer ?? null } : null);
  },
  writeCart: (scope, cart, customer) => Promise.resolve(writeLocal(storageKeys.cart(scope), JSON.stringify({ cart, customer }))),
  readIntent: (owner, kind) =>
    Promise.resolve(parsedRecord(readLocal(intentStorageKey(owner, kind)), (v) => intentOfRow(owner, kind, v))),
  writeIntent: (intent, cart) =>
    (cart ? browserBackend.writeCart(cart.scope, cart.cart, cart.customer) : Promise.resolve()).then(() =>
      writeLocal(
        intentStorageKey(intent.owner, intent.kind),
        JSON.stringify({
          idempotency_key: intent.key,
          subject: intent.subject,
          digest: intent.digest,
          request_json: JSON.stringify(intent.request),
          updated_at: intent.at,
          overtaken_by: "",
        }),
      ),
    ),
  dropIntent(intent) {
    const stored = parsedRecord(readLocal(intentStorageKey(intent.owner, intent.kind)), (v) => text(v.idempotency_key));
    if (stored === intent.key) removeLocal(intentStorageKey(intent.owner, intent.kind));
    return Promise.resolve();
  },
  intentsWithSubject(kind, subject) {
    const found: Intent[] = [];
    for (let i = 0; i < window.localStorage.length; i++) {
      const name = window.localStorage.key(i) ?? "";
      const match = storageKeys.intentPattern.exec(name);
      if (!match || match[2] !== kind) continue;
      const intent = parsedRecord(readLocal(name), (v) => intentOfRow(match[1] ?? "", kind, v));
      if (intent && sharesSubject(intent.subject, subject)) found.push(intent);
    }
    return Promise.resolve(found);
  },
  finishSale(scope, cart, customer, intent) {
    writeLocal(storageKeys.cart(scope), JSON.stringify({ cart, customer }));
    return browserBackend.dropIntent(intent);
  },
  finishOfflineSale(scope, cart, customer, sale) {
    const list = browserOutbox();
    if (list.some((s) => s.key === sale.key)) {
      return Promise.reject(new Error("Kunci penjualan offline sudah dipakai."));
    }
    writeLocal(outboxStorageKey, JSON.stringify([...list, sale]));
    writeLocal(storageKeys.cart(scope), JSON.stringify({ cart, customer }));
    const stored = parsedRecord(readLocal(intentStorageKey(sale.owner, "sale")), (v) => text(v.idempotency_key));
    if (stored === sale.key) removeLocal(intentStorageKey(sale.owner, "sale"));
    return Promise.resolve();
  },
  listOutbox: (scope) => Promise.resolve(browserOutbox().filter((s) => s.owner.startsWith(`${scope}::`))),
  overtakeIntent(intent, by) {
    const name = intentStorageKey(intent.owner, intent.kind);
    const value = parseJson(readLocal(name) ?? "null");
    if (isRecord(value) && text(value.idempotency_key) === intent.key)
      writeLocal(name, JSON.stringify({ ...value, overtaken_by: by }));
    return Promise.resolve();
  },
  reown(from, to) {
    const names = Array.from({ length: window.localStorage.length }, (_, i) => window.localStorage.key(i) ?? "");
    for (const name of names) {
      const match = storageKeys.intentPattern.exec(name);
      if (!match || match[1] !== from) continue;
      const target = intentStorageKey(to, match[2] as IntentKind);
      if (readLocal(target) === null) writeLocal(target, readLocal(name) ?? "");
      if (readLocal(target) === readLocal(name)) removeLocal(name);
    }
    writeLocal(outboxStorageKey, JSON.stringify(browserOutbox().map((s) => (s.owner === from ? { ...s, owner: to } : s))));
    return Promise.resolve();
  },
  readOwner: (scope) => Promise.resolve(readLocal(storageKeys.owner(scope))),
  writeOwner: (scope, owner) => Promise.resolve(writeLocal(storageKeys.owner(scope), owner)),
  updateOutbox(sale) {
    const list = browserOutbox().map((s) => (s.key === sale.key ? sale : s));
    writeLocal(outboxStorageKey, JSON.stringify(list));
    return Promise.resolve();
  },
  readConfig: (scope) =>
    Promise.resolve(parsedRecord(readLocal(storageKeys.config(scope)), (v) => ({ config: v.config, methods: v.methods }))),
  writeConfig: (scope, config, methods) =>
    Promise.resolve(writeLocal(storageKeys.config(scope), JSON.stringify({ config, methods }))),
  readCatalog: (scope, warehouseId) => Promise.resolve(readLocal(storageKeys.catalog(scope, warehouseId)) ?? ""),
  writeCatalog: (scope, warehouseId, products) =>
    Promise.resolve(writeLocal(storageKeys.catalog(scope, warehouseId), JSON.stringify(products))),
  readThumbnails: () => Promise.resolve(new Map()),
  thumbnailUrls: () => Promise.resolve(new Set()),
  cacheThumbnail: (_scope, imageUrl) => Promise.resolve(imageUrl),
  storeThumbnails: () => Promise.resolve(),
};

const outboxStorageKey = storageKeys.outbox;

function browserOutbox(): OutboxSale[] {
  const value = parseJson(readLocal(outboxStorageKey) ?? "[]");
  return Array.isArray(value) ? (value.filter(isRecord) as unknown as OutboxSale[]) : [];
}

const intentStorageKey = (owner: string, kind: IntentKind) => storageKeys.intent(owner, kind);

function parsedRecord<T>(raw: string | null, read: (value: Record<string, unknown>) => T): T | null {
  const value = parseJson(raw ?? "null");
  return isRecord(value) ? read(value) : null;
}

// The web view's storage throws when it is full or missing; as a backend it
// rejects instead, so its callers see a failure the way they see SQLite's.
const rejectingBackend = Object.fromEntries(
  Object.entries(browserBackend).map(([name, method]: [string, (...args: unknown[]) => Promise<unknown>]) => [
    name,
    (...args: unknown[]) => {
      try {
        return method(...args);
      } catch (failure) {
        return Promise.reject(failure instanceof Error ? failure : new Error(String(failure)));
      }
    },
  ]),
) as unknown as Backend;

const backend = (): Backend => (platform().insideHost ? sqlBackend : rejectingBackend);

export async function readPreferences(host: string, username: string): Promise<PosPreferences> {
  try {
    const scope = preferenceScope(host, username);
    return (await readAhead(`preferences ${scope}`, () => backend().readPreferences(scope))) ?? { warehouseId: "", billerId: "" };
  } catch {
    return { warehouseId: "", billerId: "" };
  }
}

export function writePreferences(host: string, username: string, preferences: PosPreferences): Promise<void> {
  return backend().writePreferences(preferenceScope(host, username), preferences);
}

/** A host's kept cart as it is on disk now; fails when it cannot be read (a caller that writes it back must not take "none" for it). */
export async function readKeptCart(host: string): Promise<{ cart: unknown[]; customer: unknown }> {
  const stored = await backend().readCart(scopeHost(host));
  return { cart: Array.isArray(stored?.cart) ? stored.cart : [], customer: stored?.customer ?? null };
}

export async function readCartSnapshot<Line, Customer>(host: string): Promise<CartSnapshot<Line, Customer>> {
  try {
    const stored = await readAhead(`cart ${scopeHost(host)}`, () => backend().readCart(scopeHost(host)));
    if (!stored) return { cart: [], customer: null };
    return {
      cart: Array.isArray(stored.cart) ? (stored.cart as Line[]) : [],
      customer: (stored.customer ?? null) as Customer | null,
    };
  } catch {
    return { cart: [], customer: null };
  }
}

export function writeCartSnapshot(host: string, cart: unknown[], customer: unknown): Promise<void> {
  return backend().writeCart(scopeHost(host), cart, customer ?? null);
}

/** Where the intents of money calls are kept until their outcome is known. */
export const intentLedger: IntentLedger = {
  read: (owner, kind) => backend().readIntent(owner, kind),
  write: (intent, cart) =>
    backend().writeIntent(
      intent,
      cart ? { scope: scopeHost(cart.host), cart: cart.cart, customer: cart.customer ?? null } : null,
    ),
  drop: (intent) => backend().dropIntent(intent),
  withSubject: (kind, subject) => backend().intentsWithSubject(kind, subject),
  finishSale: (host, cart, customer, intent) => backend().finishSale(scopeHost(host), cart, customer ?? null, intent),
  overtake: (intent, by) => backend().overtakeIntent(intent, by),
  reown: (from, to) => backend().reown(from, to),
};

const withoutMark = (intent: Intent): Intent => {
  const fresh = { ...intent };
  delete fresh.overtakenBy;
  return fresh;
};

/** The owner kept beside a store host's session: the store's own name for its user; "" while not known, null when never kept. */
export function readSessionOwner(host: string): Promise<string | null> {
  return backend().readOwner(scopeHost(host));
}

export function writeSessionOwner(host: string, owner: string): Promise<void> {
  return backend().writeOwner(scopeHost(host), owner);
}

/** The sales made offline, per store host; each row names its cashier. */
export const outboxStore: OutboxStore & {
  finishOfflineSale(host: string, cart: unknown[], customer: unknown, sale: OutboxSale): Promise<void>;
} = {
  list: (host) => backend().listOutbox(scopeHost(host)),
  update: (sale) => backend().updateOutbox(sale),
  finishOfflineSale: (host, cart, customer, sale) => backend().finishOfflineSale(scopeHost(host), cart, customer ?? null, sale),
};

/** The last configuration and payment methods of a host and cashier, for a start without the store. */
export async function readConfigCache(host: string, username: string): Promise<{ config: unknown; methods: unknown } | null> {
  try {
    const scope = preferenceScope(host, username);
    return await readAhead(`config ${scope}`, () => backend().readConfig(scope));
  } catch {
    return null;
  }
}

export function writeConfigCache(host: string, username: string, config: unknown, methods: unknown): Promise<void> {
  return backend().writeConfig(preferenceScope(host, username), config, methods);
}

/** Whose intents these are: the store host and the cashier. */
export function intentOwner(host: string, username: string): string {
  return preferenceScope(host, username);
}

/** Who the cashier is, for what they own: the store's own name for the user (its user name, else its e-mail), "" when it names none. */
export function cashierOf(config: { user?: { username?: unknown; email?: unknown } | null } | null): string {
  const name = (text(config?.user?.username).trim() || text(config?.user?.email).trim()).toLowerCase();
  return name === "default" ? "" : name;
}

export async function readCatalogCache(host: string, warehouseId: Id): Promise<unknown[]> {
  const products = parseJson(await readCatalogCacheText(host, warehouseId));
  return Array.isArray(products) ? products : [];
}

/** The cached catalog as its stored JSON text, to be parsed where it costs the screen nothing; "" when none or unreadable. */
export async function readCatalogCacheText(host: string, warehouseId: Id): Promise<string> {
  try {
    return await backend().readCatalog(scopeHost(host), text(warehouseId));
  } catch {
    return "";
  }
}

/** Where the host keeps the catalog of a host's warehouses, its table made. */
export async function catalogCacheTarget(host: string): Promise<{ db: string; scope: string }> {
  await openCatalog();
  return { db: database, scope: scopeHost(host) };
}

/** Bytes of the stored catalog per read: a few milliseconds of the window's time each. */
export const catalogPartBytes = 1 << 20;

/**
 * The cached catalog's JSON text, as stored, handed to `each` part by part
 * (nothing when none is stored): inside the host a megabyte at a time, so a
 * big list never crosses the window's thread as one block. A list replaced
 * while it is read fails the read.
 */
export async function readCatalogCacheParts(host: string, warehouseId: Id, each: (part: string) => void): Promise<void> {
  const cache = platform().catalogCache;
  if (!cache) {
    const whole = await readCatalogCacheText(host, warehouseId);
    if (whole !== "") each(whole);
    return;
  }
  const { db, scope } = await catalogCacheTarget(host);
  let offset = 0;
  let seen: string | null = null;
  for (;;) {
    const part = await cache.readPart(db, scope, text(warehouseId), offset, catalogPartBytes);
    const version = part === null ? "none" : `${part.updatedAt} ${part.size}`;
    if (seen !== null && version !== seen) throw new Error("the stored catalog changed while it was read");
    if (part === null) return;
    seen = version;
    if (part.text !== "") each(part.text);
    if (part.next >= part.size) return;
    if (part.next <= offset) throw new Error("the stored catalog could not be read");
    offset = part.next;
  }
}

export function writeCatalogCache(host: string, warehouseId: Id, products: unknown[]): Promise<void> {
  return backend().writeCatalog(scopeHost(host), text(warehouseId), products);
}

/** Cached thumbnails of a host: all of them, or only those of the given addresses. */
export async function readThumbnailCache(host: string, urls?: readonly string[]): Promise<Map<string, string>> {
  try {
    return await backend().readThumbnails(scopeHost(host), urls);
  } catch {
    return new Map();
  }
}

/** The addresses whose thumbnails are cached, without the pictures. */
export async function cachedThumbnailUrls(host: string): Promise<Set<string>> {
  try {
    return await backend().thumbnailUrls(scopeHost(host));
  } catch {
    return new Set();
  }
}

export function cacheThumbnail(host: string, imageUrl: string): Promise<string> {
  return backend().cacheThumbnail(scopeHost(host), imageUrl);
}

/**
 * Downloads several pictures together and stores those that came in one
 * write (one sync of the file, not one each). The pictures downloaded, by
 * address; failed downloads are left out, and a failed write keeps them
 * only in memory (they are downloaded again another day).
 */
export async function cacheThumbnails(host: string, imageUrls: readonly string[]): Promise<Map<string, string>> {
  const pictures = new Map<string, string>();
  if (!platform().insideHost) {
    for (const url of imageUrls) pictures.set(url, url);
    return pictures;
  }
  const loaded = await Promise.all(
    imageUrls.map((url) =>
      platform()
        .images.fetch(url)
        .then(
          (data) => [url, data] as const,
          () => null,
        ),
    ),
  );
  for (const entry of loaded) if (entry) pictures.set(entry[0], entry[1]);
  await backend()
    .storeThumbnails(scopeHost(host), pictures)
    .catch(() => undefined);
  return pictures;
}

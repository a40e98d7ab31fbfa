// The one module that touches the host's bridge. Everything else calls
// `invoke` with a command name from HostCommands, so a misspelt command or
// argument is a type error.

export interface SqlExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export interface WindowInnerSize {
  width: number;
  height: number;
}

export type SecureAccount = "session" | "password";

export type SqlValue = string | number | boolean | null;

/** An HTTPS request to the store server; every status comes back as a result. */
export interface ApiRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body?: string | null;
  /** Sending it twice changes nothing at the store (a read sent as a POST): the host may use a kept connection. */
  repeatable?: boolean;
}

export interface MultipartFile {
  field: string;
  name: string;
  mime: string;
  /** Standard base64 with padding, no data-URL prefix. */
  dataBase64: string;
}

export interface MultipartRequest {
  url: string;
  headers: Record<string, string>;
  fields: Record<string, string>;
  files: MultipartFile[];
}

export interface ApiResponse {
  status: number;
  body: string;
}

/** The store's catalog list as the host wrote it into the local store. */
export interface CatalogStored {
  status: number;
  /** Bytes of the stored text. */
  size: number;
  count: number;
  /** SHA-256 of the stored text, hex. */
  digest: string;
  /** False when the store sent exactly the list already stored. */
  changed: boolean;
}

/** A part of the stored catalog's text: bytes [offset, next) of `size`, whole characters. */
export interface CatalogPart {
  text: string;
  next: number;
  size: number;
  /** When the stored list was written; it changes when another list replaces it. */
  updatedAt: number;
}

/** A newer release the host's updater found. */
export interface HostUpdate {
  version: string;
  currentVersion: string;
  date: string | null;
  notes: string;
}

/** Host commands: name → argument object and result. */
export interface HostCommands {
  api_request: { args: { request: ApiRequest }; result: ApiResponse };
  api_multipart_request: { args: { request: MultipartRequest }; result: ApiResponse };
  /** A 2xx JSON array is written into `pos_product_catalog`; any other answer comes back unwritten. */
  api_request_to_catalog_cache: {
    args: { request: ApiRequest; db: string; scope: string; warehouseId: string };
    result: CatalogStored | ApiResponse;
  };
  /** Null when no list is stored for the pair. */
  read_catalog_cache: {
    args: { db: string; scope: string; warehouseId: string; offset: number; limit: number };
    result: CatalogPart | null;
  };
  /** Resolves with a data URL. */
  fetch_image: { args: { url: string }; result: string };
  fetch_protected_image: { args: { url: string; token: string }; result: string };
  /** The emulator name first, then the system's printers. */
  list_printers: { args: Record<string, never>; result: string[] };
  print_receipt: { args: { printer: string; content: string }; result: null };
  /** A PNG in standard base64; a data-URL prefix is allowed. */
  print_receipt_image: { args: { printer: string; dataBase64: string }; result: null };
  open_cash_drawer: { args: { printer: string }; result: null };
  /** Base64 of a grey PNG of the receipt's HTML laid out at `width` px. */
  render_receipt_picture: { args: { html: string; width: number }; result: string };
  /** Only the accounts "session" and "password" exist. */
  secure_get: { args: { account: SecureAccount }; result: string | null };
  secure_set: { args: { account: SecureAccount; value: string }; result: null };
  secure_delete: { args: { account: SecureAccount }; result: null };
  sql_load: { args: { db: string }; result: string };
  sql_execute: { args: { db: string; query: string; values: SqlValue[] }; result: SqlExecuteResult };
  sql_select: { args: { db: string; query: string; values: SqlValue[] }; result: Record<string, unknown>[] };
  sql_close: { args: { db: string }; result: null };
  window_inner_size: { args: Record<string, never>; result: WindowInnerSize };
  window_scale_factor: { args: Record<string, never>; result: number };
  window_set_size: { args: { width: number; height: number }; result: null };
  window_set_min_size: { args: { width: number; height: number }; result: null };
  window_is_maximized: { args: Record<string, never>; result: boolean };
  window_unmaximize: { args: Record<string, never>; result: null };
  window_set_fullscreen: { args: { fullscreen: boolean }; result: null };
  app_version: { args: Record<string, never>; result: string };
  automatic_updates_supported: { args: Record<string, never>; result: boolean };
  updater_check: { args: { timeoutMs: number; headers: Record<string, string> }; result: HostUpdate | null };
  /** Progress arrives as "updater-progress" events. */
  updater_download_and_install: { args: Record<string, never>; result: null };
  process_restart: { args: Record<string, never>; result: null };
}

/** Events the host sends to the page: name → payload. */
export interface HostEvents {
  "updater-progress":
    { event: "Started"; contentLength: number | null } | { event: "Progress"; chunkLength: number } | { event: "Finished" };
}

export type HostCommand = keyof HostCommands;

type ArgKeys<C extends HostCommand> = string extends keyof HostCommands[C]["args"] ? never : keyof HostCommands[C]["args"];

/**
 * The argument keys of every command, as a value: a test holds it against
 * the host's own table (`sarivo-pos-cmd --list`), and the types below hold
 * it against HostCommands, so the three cannot drift apart.
 */
export const hostCommandArgs = {
  api_request: ["request"],
  api_multipart_request: ["request"],
  api_request_to_catalog_cache: ["request", "db", "scope", "warehouseId"],
  read_catalog_cache: ["db", "scope", "warehouseId", "offset", "limit"],
  fetch_image: ["url"],
  fetch_protected_image: ["url", "token"],
  list_printers: [],
  print_receipt: ["printer", "content"],
  print_receipt_image: ["printer", "dataBase64"],
  open_cash_drawer: ["printer"],
  render_receipt_picture: ["html", "width"],
  secure_get: ["account"],
  secure_set: ["account", "value"],
  secure_delete: ["account"],
  sql_load: ["db"],
  sql_execute: ["db", "query", "values"],
  sql_select: ["db", "query", "values"],
  sql_close: ["db"],
  window_inner_size: [],
  window_scale_factor: [],
  window_set_size: ["width", "height"],
  window_set_min_size: ["width", "height"],
  window_is_maximized: [],
  window_unmaximize: [],
  window_set_fullscreen: ["fullscreen"],
  app_version: [],
  automatic_updates_supported: [],
  updater_check: ["timeoutMs", "headers"],
  updater_download_and_install: [],
  process_restart: [],
} as const satisfies { [C in HostCommand]: readonly ArgKeys<C>[] };

// Every key of the type map is listed above too.
type Unlisted = { [C in HostCommand]: Exclude<ArgKeys<C>, (typeof hostCommandArgs)[C][number]> }[HostCommand];
export const allArgumentsListed: [Unlisted] extends [never] ? true : never = true;

/**
 * What failed in the host, as its bridge names it: refused (the call was
 * refused before anything was done: unknown command, bad arguments), connect
 * (no connection, or it broke before any answer), timeout (a deadline
 * passed), tls (handshake or certificate), unreadable (an answer came but
 * could not be read whole or used), too_large (an answer over the command's
 * limit), status (a status the command does not take), failed (the work
 * itself: the OS, a device, a file, SQL).
 */
export const hostFailureKinds = ["refused", "connect", "timeout", "tls", "unreadable", "too_large", "status", "failed"] as const;
export type HostFailureKind = (typeof hostFailureKinds)[number];

/** A host command's failure: the host's text, unchanged, and its kind. */
export class HostFailure extends Error {
  readonly kind: HostFailureKind;
  constructor(kind: HostFailureKind, text: string) {
    super(text);
    this.name = "HostFailure";
    this.kind = kind;
  }
}

const isHostFailureKind = (kind: unknown): kind is HostFailureKind => hostFailureKinds.some((k) => k === kind);

/**
 * A bridge rejection as a HostFailure: the injected script rejects with an
 * Error named "HostFailure" carrying `kind`. A failure raised in the page
 * (an Error of another name) stays as it is; anything else the bridge gave
 * is a failure of the host without a kind of its own.
 */
export function hostFailureOf(rejection: unknown): unknown {
  if (rejection instanceof HostFailure) return rejection;
  if (rejection instanceof Error) {
    if (rejection.name !== "HostFailure") return rejection;
    const kind: unknown = (rejection as { kind?: unknown }).kind;
    return new HostFailure(isHostFailureKind(kind) ? kind : "failed", rejection.message);
  }
  return new HostFailure("failed", typeof rejection === "string" ? rejection : String(rejection ?? ""));
}

/** What the host injects at document start. */
export interface HostBridge {
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __sarivoHost?: HostBridge;
  }
}

export function isInsideHost(): boolean {
  return typeof window !== "undefined" && window.__sarivoHost !== undefined;
}

function bridge(): HostBridge {
  const host = typeof window === "undefined" ? undefined : window.__sarivoHost;
  if (!host) throw new Error("Sarivo POS host is not available");
  return host;
}

type ArgsParam<C extends HostCommand> =
  HostCommands[C]["args"] extends Record<string, never> ? [args?: HostCommands[C]["args"]] : [args: HostCommands[C]["args"]];

/**
 * Calls a host command. Resolves with its JSON result; a host failure rejects
 * with a HostFailure (the host's text, exactly as the host worded it, and its
 * kind). A failure inside the page (no host, an argument JSON cannot carry)
 * rejects with an Error of its own.
 */
export async function invoke<C extends HostCommand>(command: C, ...rest: ArgsParam<C>): Promise<HostCommands[C]["result"]> {
  const [args] = rest;
  const host = bridge();
  try {
    return (await host.invoke(command, args ?? {})) as HostCommands[C]["result"];
  } catch (rejection) {
    throw hostFailureOf(rejection);
  }
}

/** Subscribes to a host event; returns the unsubscribe function. */
export function listen<E extends keyof HostEvents>(event: E, callback: (payload: HostEvents[E]) => void): () => void {
  return bridge().listen(event, (payload) => callback(payload as HostEvents[E]));
}

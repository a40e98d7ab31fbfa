// Host or plain browser is decided here, once per bridge: the rest of the
// client asks the platform for secrets, requests, the window and the
// updater, and never tests for the host itself. The browser side exists for
// development with the Vite server; it keeps secrets in memory only.
import {
  HostFailure,
  invoke,
  listen,
  type ApiRequest,
  type ApiResponse,
  type CatalogPart,
  type CatalogStored,
  type HostEvents,
  type HostUpdate,
  type MultipartRequest,
  type SecureAccount,
  type SqlExecuteResult,
  type SqlValue,
} from "./host";
import { parseJson } from "./wire";

export interface Secrets {
  get(account: SecureAccount): Promise<string | null>;
  set(account: SecureAccount, value: string): Promise<void>;
  delete(account: SecureAccount): Promise<void>;
}

export interface WindowOps {
  setMinSize(width: number, height: number): Promise<void>;
  setSize(width: number, height: number): Promise<void>;
  /** Logical inner size. */
  innerSize(): Promise<{ width: number; height: number }>;
  isMaximized(): Promise<boolean>;
  unmaximize(): Promise<void>;
  setFullScreen(on: boolean): Promise<void>;
}

export interface Updater {
  supported(): Promise<boolean>;
  check(timeoutMs: number): Promise<HostUpdate | null>;
  install(): Promise<void>;
  /** Follows the download of `install`; returns the unsubscribe function. */
  onProgress(callback: (event: HostEvents["updater-progress"]) => void): () => void;
  restart(): Promise<void>;
}

/** The app's SQLite database, by its "sqlite:" name. */
export interface Sql {
  load(db: string): Promise<string>;
  execute(db: string, query: string, values: SqlValue[]): Promise<SqlExecuteResult>;
  select(db: string, query: string, values: SqlValue[]): Promise<Record<string, unknown>[]>;
}

/** Receipt printers and the receipt picture renderer. */
export interface Printers {
  list(): Promise<string[]>;
  /** A PNG of the receipt's HTML at `width` dots, as base64. */
  renderPicture(html: string, width: number): Promise<string>;
  printImage(printer: string, dataBase64: string): Promise<void>;
  printText(printer: string, content: string): Promise<void>;
  openDrawer(printer: string): Promise<void>;
}

/** Pictures fetched by the host, as data URLs. */
export interface Images {
  fetch(url: string): Promise<string>;
  /** A picture behind the store's sign-in. */
  fetchProtected(url: string, token: string): Promise<string>;
}

/**
 * The product catalog kept by the host: the store's list goes from the
 * network into the local store, and comes back to the page in parts, so a
 * big list never crosses the window's thread as one block.
 */
export interface CatalogCache {
  /** Sends `request`; a 2xx JSON array is stored for the pair, anything else comes back as the answer, unstored. */
  fetchInto(request: ApiRequest, db: string, scope: string, warehouseId: string): Promise<CatalogStored | ApiResponse>;
  /** Bytes from `offset`, at most `limit`, of the stored list; null when none is stored. */
  readPart(db: string, scope: string, warehouseId: string, offset: number, limit: number): Promise<CatalogPart | null>;
}

export interface Platform {
  readonly insideHost: boolean;
  secrets: Secrets;
  /** One HTTP exchange; every status comes back as an answer. */
  request(request: ApiRequest): Promise<ApiResponse>;
  /** Multipart uploads (proof pictures) exist only inside the host. */
  multipart: ((request: MultipartRequest) => Promise<ApiResponse>) | null;
  /** The desktop window; null in a browser tab. */
  window: WindowOps | null;
  /** The updater; null where the page cannot update itself. */
  updater: Updater | null;
  appVersion(): Promise<string>;
  sql: Sql;
  printers: Printers;
  images: Images;
  /** Null in a browser tab, where the catalog lives in local storage. */
  catalogCache: CatalogCache | null;
}

// Outside the host these fail as every host call does there (no bridge).
const sql: Sql = {
  load: (db) => invoke("sql_load", { db }),
  execute: (db, query, values) => invoke("sql_execute", { db, query, values }),
  select: (db, query, values) => invoke("sql_select", { db, query, values }),
};

const printers: Printers = {
  list: () => invoke("list_printers"),
  renderPicture: (html, width) => invoke("render_receipt_picture", { html, width }),
  printImage: async (printer, dataBase64) => void (await invoke("print_receipt_image", { printer, dataBase64 })),
  printText: async (printer, content) => void (await invoke("print_receipt", { printer, content })),
  openDrawer: async (printer) => void (await invoke("open_cash_drawer", { printer })),
};

const images: Images = {
  fetch: (url) => invoke("fetch_image", { url }),
  fetchProtected: (url, token) => invoke("fetch_protected_image", { url, token }),
};

const hostPlatform: Platform = {
  insideHost: true,
  secrets: {
    get: (account) => invoke("secure_get", { account }),
    set: async (account, value) => void (await invoke("secure_set", { account, value })),
    delete: async (account) => void (await invoke("secure_delete", { account })),
  },
  request: (request) => invoke("api_request", { request }),
  multipart: (request) => invoke("api_multipart_request", { request }),
  window: {
    setMinSize: async (width, height) => void (await invoke("window_set_min_size", { width, height })),
    setSize: async (width, height) => void (await invoke("window_set_size", { width, height })),
    async innerSize() {
      const [size, scale] = await Promise.all([invoke("window_inner_size"), invoke("window_scale_factor")]);
      return { width: size.width / scale, height: size.height / scale };
    },
    isMaximized: () => invoke("window_is_maximized"),
    unmaximize: async () => void (await invoke("window_unmaximize")),
    setFullScreen: async (fullscreen) => void (await invoke("window_set_fullscreen", { fullscreen })),
  },
  updater: {
    supported: () => invoke("automatic_updates_supported"),
    check: (timeoutMs) => invoke("updater_check", { timeoutMs, headers: {} }),
    install: async () => void (await invoke("updater_download_and_install")),
    onProgress: (callback) => listen("updater-progress", callback),
    restart: async () => void (await invoke("process_restart")),
  },
  appVersion: () => invoke("app_version"),
  sql,
  printers,
  images,
  catalogCache: {
    fetchInto: (request, db, scope, warehouseId) => invoke("api_request_to_catalog_cache", { request, db, scope, warehouseId }),
    readPart: (db, scope, warehouseId, offset, limit) => invoke("read_catalog_cache", { db, scope, warehouseId, offset, limit }),
  },
};

function browserPlatform(): Platform {
  const memory = new Map<SecureAccount, string>();
  return {
    insideHost: false,
    secrets: {
      get: (account) => Promise.resolve(memory.get(account) ?? null),
      set: (account, value) => Promise.resolve(void memory.set(account, value)),
      delete: (account) => Promise.resolve(void memory.delete(account)),
    },
    async request({ url, method, headers, body }) {
      const init: RequestInit = { method, headers };
      if (body !== undefined && body !== null) init.body = body;
      let response: Response;
      try {
        response = await fetch(url, init);
      } catch (failure) {
        // fetch fails only when no answer came: the host's "connect".
        throw new HostFailure("connect", failure instanceof Error ? failure.message : String(failure));
      }
      // The browser's route reads a body that is not JSON as none at all.
      const raw = await response.text();
      return { status: response.status, body: parseJson(raw) === undefined ? "" : raw };
    },
    multipart: null,
    window: null,
    updater: null,
    appVersion: () => Promise.resolve(""),
    sql,
    printers,
    images,
    catalogCache: null,
  };
}

let decided: { bridge: unknown; platform: Platform } | null = null;

export function platform(): Platform {
  const bridge = typeof window === "undefined" ? undefined : window.__sarivoHost;
  if (decided === null || decided.bridge !== bridge) {
    decided = { bridge, platform: bridge !== undefined ? hostPlatform : browserPlatform() };
  }
  return decided.platform;
}

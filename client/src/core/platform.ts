// Host or plain browser is decided here, once per bridge: the rest of the
// client asks the platform for secrets, requests, the window and the
// updater, and never tests for the host itself. The browser side exists for
// development with the Vite server; it keeps secrets in memory only.
import { invoke, type ApiRequest, type ApiResponse, type HostUpdate, type MultipartRequest, type SecureAccount } from "./host";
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
  restart(): Promise<void>;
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
}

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
    restart: async () => void (await invoke("process_restart")),
  },
  appVersion: () => invoke("app_version"),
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
      const response = await fetch(url, init);
      // The browser's route reads a body that is not JSON as none at all.
      const raw = await response.text();
      return { status: response.status, body: parseJson(raw) === undefined ? "" : raw };
    },
    multipart: null,
    window: null,
    updater: null,
    appVersion: () => Promise.resolve(""),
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

export declare const storeBinary: string;

export interface StoreAnswer {
  status: number;
  body: string;
}

export interface DemoStore {
  /** What the store printed at start: store, ca, user, password, app-secret, admin-token, access-ttl. */
  info: Record<string, string>;
  /** The store's folder: its CA, server certificate and key are there too. */
  data: string;
  post(path: string, body: string, headers?: Record<string, string>): Promise<StoreAnswer>;
  faults(record: Record<string, unknown>): Promise<StoreAnswer>;
  mutation(record: Record<string, unknown>): Promise<StoreAnswer>;
  counts(): Promise<
    Record<"sales" | "payments" | "open_orders" | "customers" | "expenses" | "registers" | "refreshes", number>
  >;
  /** Ends the store process, as an outage would; its data stays. */
  halt(): Promise<void>;
  /** Starts it again on the same port and data (`info` is updated: the admin token is new). */
  resume(): Promise<void>;
  stop(): void;
}

/** `products`: seed generated goods until the shop holds that many. */
export declare function startDemoStore(options?: { binary?: string; products?: number }): Promise<DemoStore>;

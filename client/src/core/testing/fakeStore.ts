// A store server for screen tests: a table of routes ("METHOD /path" → answer)
// behind the fake host, with the secret service and SQLite answered too.
// Tests replace or add routes; anything unrouted answers 404.
import { freshToken, installFakeHost, reply } from "./fakeHost";

export interface FakeRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  headers: Record<string, string>;
  body: string | null;
}

/** An api_request answer, or a promise of one (to hold an answer back). */
export type RouteAnswer = { status: number; body: string } | Promise<unknown>;
export type Route = (request: FakeRequest) => RouteAnswer;

export const defaultRoutes: Record<string, Route> = {
  "POST /go-api/auth/login": () => reply(200, { success: true, data: { token: "long", access_token: freshToken() } }),
  "POST /go-api/auth/refresh": () => reply(200, { success: true, data: { access_token: freshToken() } }),
  "GET /go-api/pos/config": () =>
    reply(200, { success: true, data: { user: { username: "kasir" }, warehouses: [{ id: 1, name: "Gudang" }] } }),
  "GET /go-api/payment-methods": () => reply(200, { success: true, data: { rows: [] } }),
  "GET /go-api/pos/register-summary": () => reply(200, { has_open_register: false }),
  "POST /go-api/pos/register/open": () => reply(200, { success: true }),
  "GET /go-api/health": () => reply(200, { status: "success" }),
  "GET /go-api/pos/desktop/products": () => reply(200, []),
  "GET /go-api/pos/products": () => reply(200, []),
};

export interface FakeStoreOptions {
  routes?: Record<string, Route>;
  /** A stored session to start with. */
  session?: { host: string; token: string };
}

export function installFakeStore(options: FakeStoreOptions = {}) {
  const routes = { ...defaultRoutes, ...(options.routes ?? {}) };
  const secrets = new Map<string, string>();
  if (options.session) secrets.set("session", JSON.stringify(options.session));
  const host = installFakeHost((command, args) => {
    switch (command) {
      case "secure_get":
        return secrets.get(args.account as string) ?? null;
      case "secure_set":
        secrets.set(args.account as string, args.value as string);
        return null;
      case "secure_delete":
        secrets.delete(args.account as string);
        return null;
      case "automatic_updates_supported":
        return false;
      case "sql_select":
        return [];
      // A window like the host's: 520 wide at scale 1, never maximized.
      case "window_inner_size":
        return { width: 520, height: 700 };
      case "window_scale_factor":
        return 1;
      case "window_is_maximized":
        return false;
      case "api_request": {
        const request = args.request as { url: string; method: string; headers: Record<string, string>; body?: string | null };
        const url = new URL(request.url);
        const route = routes[`${request.method} ${url.pathname}`];
        if (!route) return reply(404, { message: "Alamat tidak ditemukan." });
        return route({
          method: request.method,
          path: url.pathname,
          query: url.searchParams,
          headers: request.headers,
          body: request.body ?? null,
        });
      }
      default:
        return null;
    }
  });
  return {
    ...host,
    secrets,
    /** The requests sent to one path, in order. */
    sent(path: string) {
      return host.requests().filter((r) => new URL(r.url).pathname === path);
    },
  };
}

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
  // The catalog the host keeps, per "scope warehouse", as the host command writes it.
  const catalogs = new Map<string, { text: string; updatedAt: number }>();
  let writes = 0;
  const answerRequest = (request: { url: string; method: string; headers: Record<string, string>; body?: string | null }) => {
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
  };
  const storeCatalog = (args: Record<string, unknown>, answer: { status: number; body: string }) => {
    let list: unknown;
    try {
      list = JSON.parse(answer.body);
    } catch {
      return answer;
    }
    if (answer.status < 200 || answer.status > 299 || !Array.isArray(list)) return answer;
    const key = `${String(args.scope)} ${String(args.warehouseId)}`;
    const changed = catalogs.get(key)?.text !== answer.body;
    if (changed) catalogs.set(key, { text: answer.body, updatedAt: ++writes });
    return {
      status: answer.status,
      size: answer.body.length,
      count: list.length,
      digest: `digest ${answer.body.length}`,
      changed,
    };
  };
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
      case "api_request":
        return answerRequest(args.request as Parameters<typeof answerRequest>[0]);
      case "api_request_to_catalog_cache":
        return Promise.resolve(answerRequest(args.request as Parameters<typeof answerRequest>[0])).then((answer) =>
          storeCatalog(args, answer as { status: number; body: string }),
        );
      case "read_catalog_cache": {
        const stored = catalogs.get(`${String(args.scope)} ${String(args.warehouseId)}`);
        if (!stored) return null;
        const [offset, limit] = [Number(args.offset), Number(args.limit)];
        const text = stored.text.slice(offset, offset + limit);
        return { text, next: offset + text.length, size: stored.text.length, updatedAt: stored.updatedAt };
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
      return host.calls
        .filter((c) => c.command === "api_request" || c.command === "api_request_to_catalog_cache")
        .map((c) => c.args.request as { url: string; method: string; headers: Record<string, string>; body: string | null })
        .filter((r) => new URL(r.url).pathname === path);
    },
  };
}

// A shop for tests of money moving exactly once across the edges of a
// session: a store that keeps its answers by Idempotency-Key (a key sent
// again with the same body gets the same answer, with another body a 409),
// whose answers can be lost after it committed or before it was reached;
// and the counter's runtimes over one ledger and one kept cart, so that a
// restart is a new shell over the same records.
import type { Intent } from "../../core/intents";
import type { OutboxSale } from "../../core/outbox";
import { scopeHost } from "../../core/localStore";
import { freshToken, installFakeHost, removeFakeHost, reply } from "../../core/testing/fakeHost";
import { memoryLedger } from "../../core/testing/memoryLedger";
import { createRegisterArea, type RegisterArea } from "../../backoffice/register";
import { createSalesHistory, type SalesHistory } from "../../backoffice/salesHistory";
import { createCounter, type Counter } from "../../sales/counter";
import { createOffline, type Offline } from "../../sales/offline";
import { createPayment, type Payment } from "../../sales/payment";
import { cartLine } from "../../sales/testing/cartLine";
import { createShell, shellCommands, type Shell } from "../../shell/shellStore";
import { runServices } from "../services";
import type { CartLine } from "../../core/types";
import { HostFailure } from "../../core/host";
import { startClientAgain } from "../../core/testing/freshClient";

export const storeHost = "https://toko.test";
export const unitPrice = 10000;

/** What the next money request meets: answered, answered but the answer lost, never reached, or refused. */
export type Fault = "lost" | "unreached" | "refused";

export interface StoredSale {
  id: number;
  key: string;
  user: string;
  /** Quantity by product id. */
  goods: Record<string, number>;
}

export interface OpenOrder {
  id: number;
  key: string;
  goods: Record<string, number>;
  retired: boolean;
}

interface Kept {
  digest: string;
  answer: { status: number; body: string };
}

/** Polls every turn of the event loop until `ready` holds; fails after `ms`. */
async function until(ready: () => boolean, what: string, ms = 15_000): Promise<void> {
  const end = Date.now() + ms;
  while (!ready()) {
    if (Date.now() > end) throw new Error(`timed out waiting: ${what}`);
    await new Promise((r) => setTimeout(r, 0));
  }
}

export function moneyWorld() {
  // ---- the store ----
  const store = {
    user: "ani",
    sales: [] as StoredSale[],
    orders: [] as OpenOrder[],
    /** Open registers by user; each open and close kept in order. */
    open: new Map<string, boolean>(),
    registerCalls: [] as { kind: "open" | "close" | "add-cash"; user: string; key: string }[],
    payments: [] as { saleId: string; amount: number; key: string }[],
    /** Cash added, expenses and new customers, by path. */
    records: [] as { path: string; key: string; form: URLSearchParams }[],
    faults: [] as Fault[],
    /** While set, money requests wait for it before the store looks at them. */
    gate: null as Promise<void> | null,
    /** While set, reading a kept cart from disk waits for it. */
    diskGate: null as Promise<void> | null,
    byKey: new Map<string, Kept>(),
    /** Requests that reached the store, by path. */
    reached: [] as { path: string; key: string }[],
  };
  // ---- this computer ----
  const ledger = memoryLedger();
  const owners = new Map<string, string>();
  const outboxRows: OutboxSale[] = [];
  const secrets = new Map<string, string>();

  const goodsOf = (products: unknown): Record<string, number> => {
    const goods: Record<string, number> = {};
    for (const p of Array.isArray(products) ? (products as Record<string, unknown>[]) : []) {
      const id = String(p.product_id);
      goods[id] = (goods[id] ?? 0) + Number(p.quantity) * (Number(p.konversi) || 1);
    }
    return goods;
  };

  /** A money request: kept by its key, committed once, its answer maybe lost. */
  const moneyRoute = (
    path: string,
    key: string,
    body: string,
    commit: () => { status: number; body: string },
  ): { status: number; body: string } | Promise<{ status: number; body: string }> => {
    if (store.gate) return store.gate.then(() => moneyRoute(path, key, body, commit));
    const fault = store.faults.shift();
    if (fault === "unreached") throw new HostFailure("connect", "connection refused");
    store.reached.push({ path, key });
    const kept = store.byKey.get(key);
    let answer: { status: number; body: string };
    if (kept) answer = kept.digest === body ? kept.answer : reply(409, { message: "Idempotency-Key sudah dipakai." });
    else if (fault === "refused") answer = reply(422, { message: "Ditolak oleh toko." });
    else {
      answer = commit();
      if (answer.status < 300 && !answer.body.includes('"success":false')) store.byKey.set(key, { digest: body, answer });
    }
    if (fault === "lost") throw new HostFailure("connect", "connection reset");
    return answer;
  };

  const api = (request: { url: string; method: string; headers: Record<string, string>; body?: string | null }) => {
    const url = new URL(request.url);
    const route = `${request.method} ${url.pathname}`;
    const body = request.body ?? "";
    const form = new URLSearchParams(body);
    const key = request.headers["Idempotency-Key"] ?? "";
    const user = store.user;
    switch (route) {
      case "POST /go-api/auth/login":
        return reply(200, { success: true, data: { token: `long-${form.get("username")}`, access_token: freshToken() } });
      case "POST /go-api/auth/refresh":
        return reply(200, { success: true, data: { access_token: freshToken() } });
      case "GET /go-api/pos/config":
        return reply(200, {
          success: true,
          data: {
            user: { username: user },
            warehouses: [{ id: 1, name: "Gudang" }],
            billers: [{ id: 1, name: "Toko" }],
            default_customer: { id: 1, name: "Umum" },
          },
        });
      case "GET /go-api/pos/register-summary":
        return reply(200, { has_open_register: store.open.get(user) === true, user_id: 1 });
      case "GET /go-api/health":
        return reply(200, { status: "success" });
      case "GET /go-api/pos/desktop/products":
      case "GET /go-api/pos/products":
        return reply(200, []);
      case "POST /go-api/pos/cart-correction":
        return reply(200, { status: "success", items: [] });
      case "POST /go-api/pos/sales":
        return moneyRoute(url.pathname, key, body, () => {
          const goods = goodsOf(JSON.parse(form.get("products") ?? "[]"));
          if (form.get("suspend") === "1") {
            const id = 100 + store.orders.length;
            store.orders.push({ id, key, goods, retired: false });
            return reply(200, { success: true, message: "Held" });
          }
          const id = 1 + store.sales.length;
          store.sales.push({ id, key, user, goods });
          const retired = store.orders.find((o) => String(o.id) === form.get("delete_id"));
          if (retired) retired.retired = true;
          return reply(200, { success: true, sale_id: id, reference_no: `SALE/${id}` });
        });
      case "POST /go-api/pos/register/open":
        return moneyRoute(url.pathname, key, body, () => {
          if (store.open.get(user) === true) return reply(200, { success: false, message: "Kasir sudah dibuka." });
          store.open.set(user, true);
          store.registerCalls.push({ kind: "open", user, key });
          return reply(200, { success: true });
        });
      case "POST /go-api/pos/register/close":
        return moneyRoute(url.pathname, key, body, () => {
          if (store.open.get(user) !== true) return reply(200, { success: false, message: "Tidak ada kasir yang terbuka." });
          store.open.set(user, false);
          store.registerCalls.push({ kind: "close", user, key });
          return reply(200, { success: true });
        });
      case "POST /go-api/pos/register/add-cash":
      case "POST /go-api/expenses":
      case "POST /go-api/customers":
        return moneyRoute(url.pathname, key, body, () => {
          store.records.push({ path: url.pathname, key, form });
          return reply(200, { success: true, data: { id: store.records.length } });
        });
      default: {
        const paid = /^\/go-api\/sales\/(\d+)\/payments$/.exec(url.pathname);
        if (request.method === "POST" && paid) {
          return moneyRoute(url.pathname, key, body, () => {
            store.payments.push({ saleId: paid[1] ?? "", amount: Number(form.get("amount-paid")), key });
            return reply(200, { success: true });
          });
        }
        if (request.method === "GET") return reply(200, { success: true, data: [] });
        return reply(404, { message: "Alamat tidak ditemukan." });
      }
    }
  };

  const sql = (command: string, args: Record<string, unknown>) => {
    const query = String(args.query ?? "");
    const values = (args.values as unknown[]) ?? [];
    if (command === "sql_select") {
      if (query.includes("FROM pos_cart_snapshots")) {
        const read = () => {
          const cart = ledger.carts.get(String(values[0]));
          return cart ? [{ cart_json: JSON.stringify(cart), customer_json: null }] : [];
        };
        return store.diskGate ? store.diskGate.then(read) : read();
      }
      if (query.includes("FROM pos_session_owners")) {
        const owner = owners.get(String(values[0]));
        return owner === undefined ? [] : [{ owner }];
      }
      return [];
    }
    if (query.startsWith("INSERT INTO pos_cart_snapshots")) ledger.carts.set(String(values[0]), JSON.parse(String(values[1])));
    if (query.startsWith("INSERT INTO pos_session_owners")) owners.set(String(values[0]), String(values[1]));
    if (query.startsWith("DELETE FROM pos_session_owners")) owners.delete(String(values[0]));
    return command === "sql_execute" ? { rowsAffected: 1, lastInsertId: 0 } : null;
  };

  const installHost = () =>
    installFakeHost((command, args) => {
      switch (command) {
        case "secure_get":
          return secrets.get(args.account as string) ?? null;
        case "secure_set":
          secrets.set(args.account as string, args.value as string);
          return null;
        case "secure_delete":
          secrets.delete(args.account as string);
          return null;
        case "window_inner_size":
          return { width: 520, height: 700 };
        case "window_scale_factor":
          return 1;
        // The catalog's list comes back as the host hands back an answer it keeps none of.
        case "api_request":
        case "api_request_to_catalog_cache":
          return api(args.request as { url: string; method: string; headers: Record<string, string>; body?: string | null });
        default:
          return command.startsWith("sql_") ? sql(command, args) : null;
      }
    });

  const outbox = {
    list: (host: string) => Promise.resolve(outboxRows.filter((s) => s.owner.startsWith(`${scopeHost(host)}::`))),
    update(sale: OutboxSale) {
      const at = outboxRows.findIndex((s) => s.key === sale.key);
      if (at >= 0) outboxRows[at] = sale;
      return Promise.resolve();
    },
    finishOfflineSale(host: string, cart: unknown[], _customer: unknown, sale: OutboxSale) {
      if (outboxRows.some((s) => s.key === sale.key)) return Promise.reject(new Error("Kunci penjualan offline sudah dipakai."));
      outboxRows.push(sale);
      ledger.carts.set(scopeHost(host), cart);
      const kept = ledger.rows.get(`${sale.owner}|sale`);
      if (kept?.key === sale.key) ledger.rows.delete(`${sale.owner}|sale`);
      return Promise.resolve();
    },
  };

  // ---- the app on this computer ----
  interface App {
    shell: Shell;
    counter: Counter;
    payment: Payment;
    register: RegisterArea;
    history: SalesHistory;
    offline: Offline;
    /** Stops its timers and writes what it has not written yet. */
    stop(): void;
  }
  let app: App | null = null;
  let host: ReturnType<typeof installHost> | null = null;
  let bridge: unknown = null;

  const boot = (): App => {
    startClientAgain();
    host = installHost();
    bridge = window.__sarivoHost;
    const shell = createShell({ ledger });
    shell.actions.registerCommands(shellCommands(shell));
    // First: the other runtimes take this shell's offline counter, with the outbox kept here.
    const offline = createOffline(shell, outbox);
    const booted: App = {
      shell,
      counter: createCounter(shell),
      payment: createPayment(shell),
      register: createRegisterArea(shell),
      history: createSalesHistory(shell),
      offline,
      stop: () => undefined,
    };
    app = booted;
    return booted;
  };

  const now = (): App => {
    if (!app) throw new Error("the app is not running");
    return app;
  };

  /** Waits until the session's owner is known and the kept cart is back. */
  const settled = async () => {
    const { shell } = now();
    await until(() => {
      const s = shell.store.getState();
      return !(s.session === null || s.owner === "" || s.config === null || s.configLoading);
    }, "the session's start");
  };

  const world = {
    store,
    ledger,
    outboxRows,
    owners,
    app: now,
    requests: () => host?.requests() ?? [],
    until,
    /** Until a request to this path has left the app. */
    async sentTo(path: string) {
      await until(() => world.requests().some((r) => new URL(r.url).pathname === path), `a request to ${path}`);
    },
    /** A fresh start: the app restores the kept session, if any. */
    async start() {
      const booted = boot();
      const stopServices = runServices(booted.shell);
      const stopShell = booted.shell.actions.start();
      booted.stop = () => {
        stopServices();
        stopShell();
      };
      await until(() => booted.shell.store.getState().restored, "the restore");
      if (booted.shell.store.getState().session !== null) await settled();
    },
    /**
     * The app stops and starts again over the same records. The cart is as
     * its timed save left it (that save is let through first), so that
     * nothing of the old process runs against the new one.
     */
    async restart() {
      await world.shutdown();
      await world.start();
    },
    async shutdown() {
      if (app) {
        app.stop();
        app.offline.dispose();
        for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
      }
      // Only this world's bridge: another test's may be in place already.
      if (window.__sarivoHost === bridge) removeFakeHost();
      app = null;
    },
    /** Signs in as `user` from the sign-in screen, typing `typed` (the user name, or an e-mail the store knows them by). */
    async signIn(user: string, typed = user, justSignedIn?: () => void) {
      store.user = user;
      const { shell } = now();
      const { signIn } = await import("../../core/session");
      const { writeSessionOwner } = await import("../../core/localStore");
      const session = await signIn(storeHost, typed, "rahasia", (h) => writeSessionOwner(h, ""));
      localStorage.setItem("sarivo-login-username", typed);
      shell.actions.setSession(session);
      justSignedIn?.();
      await settled();
    },
    async logout() {
      await now().shell.actions.logout();
    },
    /** The cashier scans a product: a new line, or one more of it. */
    scan(product: number, qty = 1) {
      const { shell } = now();
      const cart = shell.store.getState().cart;
      const found = cart.find((l) => l.id === product);
      const lines: CartLine[] = found
        ? cart.map((l) => (l === found ? { ...l, qty: l.qty + qty } : l))
        : [...cart, cartLine({ id: product, cartId: `${product}-${Date.now()}-${Math.random()}`, qty, salePrice: unitPrice })];
      shell.actions.cartChanged(lines);
    },
    cart: () => now().shell.store.getState().cart,
    /** Units of each product in the cart. */
    cartGoods(): Record<string, number> {
      const goods: Record<string, number> = {};
      for (const l of world.cart()) goods[String(l.id)] = (goods[String(l.id)] ?? 0) + l.qty * (l.konversi || 1);
      return goods;
    },
    /** F10 then Ctrl+Enter: the payment dialog opens with the total in cash and the sale goes. */
    async pay() {
      const { payment, shell } = now();
      if (!shell.store.getState().dialogs.includes("payment")) await payment.openPayment();
      await payment.submitSale();
    },
    /** Enter on the question about an earlier attempt, when it is asked; what it was about. */
    async enterOnQuestion(): Promise<string | null> {
      const { shell } = now();
      const question = shell.store.getState().intentQuestion;
      if (!question) return null;
      shell.actions.run("intentUnknown.enter");
      await world.idle();
      return question.what;
    },
    answer(choice: "resend" | "check" | "goOn" | "cancel") {
      now().shell.actions.answerIntentQuestion(choice);
    },
    question: () => now().shell.store.getState().intentQuestion,
    notice: () => now().shell.notice.getState().text,
    gateShown: () => now().shell.store.getState().dialogs.includes("registerGate"),
    /** Lets every answer, settlement and write on its way finish. */
    async idle() {
      for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
      const { shell } = now();
      await until(() => {
        const owner = shell.actions.intentOwner();
        return !(["sale", "hold", "register-open", "register-close", "sale-payment"] as const).some((k) =>
          shell.intents.inFlight(owner, k),
        );
      }, "money calls in flight");
      for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
    },
    intents: (): Intent[] => [...ledger.rows.values()],
    /** Reads of a kept cart wait until the returned function lets them go. */
    holdCartReads(): () => void {
      let release: () => void = () => undefined;
      store.diskGate = new Promise<void>((r) => (release = r)).then(() => {
        store.diskGate = null;
      });
      return release;
    },
    /** Money requests wait until the returned function lets them go. */
    holdAnswers(): () => void {
      let release: () => void = () => undefined;
      store.gate = new Promise<void>((r) => (release = r)).then(() => {
        store.gate = null;
      });
      return release;
    },
    /** The units the store holds as sold, all sales together. */
    soldGoods(): Record<string, number> {
      const goods: Record<string, number> = {};
      for (const sale of store.sales) for (const [id, n] of Object.entries(sale.goods)) goods[id] = (goods[id] ?? 0) + n;
      return goods;
    },
  };
  localStorage.clear();
  return world;
}

export type MoneyWorld = ReturnType<typeof moneyWorld>;

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshToken, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore, type Route, type RouteAnswer } from "../core/testing/fakeStore";
import { createShell, type Shell } from "../shell/shellStore";
import { customerSearchOf } from "./customerSearch";
import { createCounter, type Counter } from "./counter";
import { startClientAgain } from "../core/testing/freshClient";

const product = (id: number, name: string, code: string) => ({
  id,
  name,
  code,
  unit_price: 5000,
  unit: 1,
  product_unit_code: "pcs",
});

/** A store whose product search answers by term, each after its own delay. */
function store(delays: Record<string, number> = {}, routes: Record<string, Route> = {}) {
  const catalog = [product(1, "Gula Pasir", "8991000000072"), product(2, "Gula Aren", "8991000000140")];
  return installFakeStore({
    routes: {
      "GET /go-api/pos/config": () =>
        reply(200, { success: true, data: { user: { username: "kasir" }, warehouses: [{ id: 1 }], billers: [{ id: 1 }] } }),
      "GET /go-api/pos/products": async (req) => {
        const term = req.query.get("term") ?? "";
        await new Promise((r) => setTimeout(r, delays[term] ?? 0));
        return reply(
          200,
          catalog.filter((p) => p.code === term || p.name.toLowerCase().includes(term.toLowerCase())),
        );
      },
      "GET /go-api/pos/product-detail": (req) => {
        const found = catalog.find((p) => String(p.id) === req.query.get("product_id"));
        return reply(200, {
          status: "success",
          item: { ...found, available_units: [{ unit_id: 1, unit_name: "Pcs", price: 5000, konversi: 1 }] },
        });
      },
      "POST /go-api/pos/cart-correction": () => reply(200, { status: "success", items: [] }),
      ...routes,
    },
  });
}

let shell: Shell;
let counter: Counter;
let host: ReturnType<typeof store>;

beforeEach(() => {
  localStorage.clear();
  startClientAgain();
  vi.useFakeTimers({ shouldAdvanceTime: true });
});
afterEach(() => {
  counter.dispose();
  removeFakeHost();
  vi.useRealTimers();
});

async function start(delays: Record<string, number> = {}, routes: Record<string, Route> = {}) {
  host = store(delays, routes);
  shell = createShell();
  counter = createCounter(shell);
  shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
  await vi.waitFor(() => expect(shell.store.getState().config).not.toBeNull());
}

const cart = () => shell.store.getState().cart;
const typeLikeAScanner = async (code: string) => {
  for (const ch of code) {
    counter.setSearchText(counter.store.getState().searchText + ch);
    await vi.advanceTimersByTimeAsync(10);
  }
};

describe("product search", () => {
  it("waits 100 ms after the last key, then adds a single hit once", async () => {
    await start();
    await typeLikeAScanner("8991000000072");
    expect(host.sent("/go-api/pos/products")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(150);
    await vi.waitFor(() => expect(cart()).toHaveLength(1));
    await vi.advanceTimersByTimeAsync(500);
    expect(cart()).toHaveLength(1);
    expect(cart()[0]).toMatchObject({ displayName: "Gula Pasir", qty: 1 });
    expect(host.sent("/go-api/pos/products")).toHaveLength(1);
    expect(counter.store.getState().searchText).toBe("");
  });

  // A scanner's Enter comes 10 ms after its last digit, while the rows of
  // "gula" still show: it acts on the answer for the code, never on them.
  it("Enter during the wait sends the search at once and adds its single hit once, not the active old row", async () => {
    await start();
    counter.setSearchText("gula");
    await vi.advanceTimersByTimeAsync(150);
    await vi.waitFor(() => expect(counter.store.getState().results).toHaveLength(2));
    counter.moveResult(1); // "Gula Aren" is active
    // The scanner replaces the selected text: the old rows stay while its code waits.
    counter.setSearchText("8");
    await typeLikeAScanner("991000000072");
    expect(counter.store.getState().results).toHaveLength(2);
    const before = host.sent("/go-api/pos/products").length;
    counter.enterSearch();
    await vi.advanceTimersByTimeAsync(5);
    expect(host.sent("/go-api/pos/products")).toHaveLength(before + 1); // sent without waiting out the 100 ms
    await vi.waitFor(() => expect(cart()).toHaveLength(1));
    counter.enterSearch(); // a second Enter after the add: the box is empty, nothing more
    await vi.advanceTimersByTimeAsync(500);
    expect(cart().map((l) => [l.displayName, l.qty])).toEqual([["Gula Pasir", 1]]);
    expect(host.sent("/go-api/pos/products")).toHaveLength(before + 1);
  });

  it("Enter while the request is out waits for its answer; several rows are shown and nothing is added", async () => {
    await start({ gula: 300 });
    counter.setSearchText("gula");
    await vi.advanceTimersByTimeAsync(120); // sent, not answered
    counter.enterSearch();
    counter.enterSearch();
    await vi.advanceTimersByTimeAsync(400);
    await vi.waitFor(() => expect(counter.store.getState().results).toHaveLength(2));
    expect(cart()).toHaveLength(0);
    expect(host.sent("/go-api/pos/products")).toHaveLength(1);
  });

  it("Enter acts on rows only while they answer the text in the box", async () => {
    await start({ gul: 10, "gula aren": 300 });
    counter.setSearchText("gul");
    await vi.advanceTimersByTimeAsync(150);
    await vi.waitFor(() => expect(counter.store.getState().results).toHaveLength(2));
    // The text changed: the "gul" rows are stale while "gula aren" is asked.
    counter.setSearchText("gula aren");
    await vi.advanceTimersByTimeAsync(120);
    counter.enterSearch();
    expect(cart()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(400);
    await vi.waitFor(() => expect(cart()).toHaveLength(1));
    expect(cart()[0]?.displayName).toBe("Gula Aren");
    // Rows that answer the box's text: Enter adds the active one.
    counter.setSearchText("gul");
    await vi.advanceTimersByTimeAsync(150);
    await vi.waitFor(() => expect(counter.store.getState().results).toHaveLength(2));
    counter.enterSearch();
    await vi.waitFor(() => expect(cart()).toHaveLength(2));
    expect(cart()[0]?.displayName).toBe("Gula Pasir");
  });

  it("drops the answer of an older search, and of one cleared while in flight", async () => {
    await start({ gul: 300, gula: 10, "8991000000072": 200 });
    counter.setSearchText("gul");
    await vi.advanceTimersByTimeAsync(120);
    counter.setSearchText("gula");
    await vi.advanceTimersByTimeAsync(500);
    expect(counter.store.getState().results.map((r) => r.id)).toEqual([1, 2]);

    counter.setSearchText("8991000000072");
    await vi.advanceTimersByTimeAsync(105);
    counter.setSearchText("  ");
    await vi.advanceTimersByTimeAsync(500);
    expect(cart()).toHaveLength(0);
    expect(counter.store.getState().results).toEqual([]);
  });

  it("two rows: nothing is added until one is chosen; Enter adds the active row", async () => {
    await start();
    counter.setSearchText("gula");
    await vi.advanceTimersByTimeAsync(150);
    await vi.waitFor(() => expect(counter.store.getState().results).toHaveLength(2));
    expect(shell.keys.state().searchResults).toBe(2);
    counter.moveResult(1);
    counter.moveResult(1);
    counter.addResult();
    await vi.waitFor(() => expect(cart()).toHaveLength(1));
    expect(cart()[0]?.displayName).toBe("Gula Aren");
  });

  it.each<[string, string, number, string[]]>([
    ["one hit is added and the box empties", "8991000000072", 0, ["Gula Pasir"]],
    ["two hits show their rows and add nothing", "Gula", 2, []],
    ["no hit shows no rows", "0000", 0, []],
  ])("a scan over typed text: %s", async (_name, code, rows, added) => {
    await start();
    counter.setSearchText("gula");
    await vi.advanceTimersByTimeAsync(150);
    await vi.waitFor(() => expect(counter.store.getState().results).toHaveLength(2));
    counter.setSearchText("gula8991"); // the scanner's first digits, appended
    counter.scan(code);
    await vi.advanceTimersByTimeAsync(300);
    expect(cart().map((l) => l.displayName)).toEqual(added);
    expect(counter.store.getState().results).toHaveLength(rows);
    expect(counter.store.getState().searchText).toBe(added.length > 0 ? "" : code);
    expect(host.sent("/go-api/pos/products").map((r) => new URL(r.url).searchParams.get("term"))).toEqual(["gula", code]);
  });

  it("adds the same product twice as one line of 2 at the top", async () => {
    await start();
    const row = product(1, "Gula Pasir", "8991000000072");
    await counter.addProduct(product(2, "Gula Aren", "x"), "search");
    await counter.addProduct(row, "search");
    await counter.addProduct(row, "search");
    expect(cart().map((l) => [l.displayName, l.qty])).toEqual([
      ["Gula Pasir", 2],
      ["Gula Aren", 1],
    ]);
  });
});

describe("product detail answers", () => {
  const gula = product(1, "Gula Pasir", "8991000000072");
  it.each<[string, RouteAnswer, string | null]>([
    [
      "not found, with its message",
      reply(200, { status: "not_found", message: "Produk sudah dihapus." }),
      "Produk sudah dihapus.",
    ],
    ["a success without an item", reply(200, { status: "success" }), "Detail produk tidak ditemukan."],
    ["a 2xx body that is not JSON", reply(200, "<html>OK</html>"), "Detail produk tidak ditemukan."],
    // Only a gateway's 503 (or no connection, or a time-out) says the store is out of reach.
    ["a gateway's 503", reply(503, "<html>Service Unavailable</html>"), null],
  ])("%s", async (_name, answer, refusal) => {
    await start({}, { "GET /go-api/pos/product-detail": () => answer });
    await counter.addProduct(gula, "search");
    const { connection } = shell.store.getState();
    if (refusal === null) {
      expect(connection).toBe("offline");
      expect(cart().map((l) => l.displayName)).toEqual(["Gula Pasir"]);
    } else {
      expect(shell.notice.getState().text).toBe(refusal);
      expect(connection).not.toBe("offline");
      expect(cart()).toHaveLength(0);
    }
  });

  it("a correction answer that is no success adds the product without correction data; F5 still fails on it", async () => {
    const withStock = reply(200, {
      status: "success",
      item: { ...gula, available_stock: 40, available_units: [{ unit_id: 1, unit_name: "Pcs", price: 5000, konversi: 1 }] },
    });
    await start(
      {},
      {
        "GET /go-api/pos/product-detail": () => withStock,
        "POST /go-api/pos/cart-correction": () => reply(200, { status: "error", message: "Gudang tidak dikenal." }),
      },
    );
    await counter.addProduct(gula, "search");
    expect(cart()).toHaveLength(1);
    expect(cart()[0]).toMatchObject({ available_stock: 40 });
    expect(cart()[0]?.correctionMissing).toBeUndefined();
    await counter.correctCart();
    expect(shell.notice.getState().text).toBe("Gudang tidak dikenal.");
    expect(shell.store.getState().connection).not.toBe("offline");
  });
});

describe("quantity box", () => {
  it("0 while typing marks the line, leaving makes it 1", async () => {
    await start();
    await counter.addProduct(product(1, "Gula Pasir", "8991000000072"), "search");
    const id = cart()[0]?.cartId ?? "";
    counter.typeQuantity(id, "0");
    expect(cart()[0]?.qty).toBe(0);
    counter.typeQuantity(id, "1a2");
    expect(cart()[0]?.qty).toBe(12);
    counter.typeQuantity(id, "");
    counter.leaveQuantity(id);
    expect(cart()[0]?.qty).toBe(12);
    counter.typeQuantity(id, "0");
    counter.leaveQuantity(id);
    expect(cart()[0]?.qty).toBe(1);
  });
});

describe("customer search", () => {
  const customers = [
    { id: 1, name: "Budi", company: "Warung Budi" },
    { id: 2, name: "Budiman", company: "Toko Budiman" },
  ];

  it("drops an answer for a text that was shortened, or that arrives after a choice", async () => {
    localStorage.clear();
    host = installFakeStore({
      routes: {
        "GET /go-api/pos/customers": async (req) => {
          const term = req.query.get("term") ?? "";
          await new Promise((r) => setTimeout(r, term === "bud" ? 400 : 10));
          return reply(
            200,
            customers.filter((c) => c.name.toLowerCase().startsWith(term.trim().toLowerCase())),
          );
        },
      },
    });
    shell = createShell();
    counter = createCounter(shell);
    shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
    await vi.waitFor(() => expect(shell.store.getState().config).not.toBeNull());
    const box = customerSearchOf(shell);
    const results = () => box.store.getState().customerResults;

    // Under two characters nothing is asked and the list is empty, also when a late answer comes.
    box.setCustomerText("bud");
    await vi.advanceTimersByTimeAsync(200); // asked, answer in 400 ms
    box.setCustomerText("b");
    await vi.advanceTimersByTimeAsync(600);
    expect(results()).toEqual([]);
    expect(host.sent("/go-api/pos/customers")).toHaveLength(1);

    // A choice made while an answer is on the way stays the choice, with no list under it.
    box.setCustomerText("bud");
    await vi.advanceTimersByTimeAsync(200);
    box.selectCustomer({ id: 7, name: "Sari" });
    await vi.advanceTimersByTimeAsync(600);
    expect(results()).toEqual([]);
    expect(shell.store.getState().customer).toMatchObject({ id: 7 });

    // The answer for the newest text is the one shown.
    box.setCustomerText("bud");
    await vi.advanceTimersByTimeAsync(200);
    box.setCustomerText("budim");
    await vi.advanceTimersByTimeAsync(800);
    expect(results().map((c) => c.id)).toEqual([2]);
  });
});

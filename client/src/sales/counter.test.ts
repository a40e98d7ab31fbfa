import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshToken, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { resetLocalStoreConnections } from "../core/localStore";
import { createShell, type Shell } from "../shell/shellStore";
import { createCounter, type Counter } from "./counter";

const product = (id: number, name: string, code: string) => ({
  id,
  name,
  code,
  unit_price: 5000,
  unit: 1,
  product_unit_code: "pcs",
});

/** A store whose product search answers by term, each after its own delay. */
function store(delays: Record<string, number> = {}) {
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
    },
  });
}

let shell: Shell;
let counter: Counter;
let host: ReturnType<typeof store>;

beforeEach(() => {
  localStorage.clear();
  resetLocalStoreConnections();
  vi.useFakeTimers({ shouldAdvanceTime: true });
});
afterEach(() => {
  counter.dispose();
  removeFakeHost();
  vi.useRealTimers();
});

async function start(delays: Record<string, number> = {}) {
  host = store(delays);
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
  it("waits 100 ms after the last key, then adds a single hit once; a scanner's Enter meanwhile adds nothing", async () => {
    await start();
    await typeLikeAScanner("8991000000072");
    counter.addResult(); // the scanner's Enter: no rows are shown yet
    expect(host.sent("/go-api/pos/products")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(150);
    await vi.waitFor(() => expect(cart()).toHaveLength(1));
    await vi.advanceTimersByTimeAsync(500);
    expect(cart()).toHaveLength(1);
    expect(cart()[0]).toMatchObject({ displayName: "Gula Pasir", qty: 1 });
    expect(host.sent("/go-api/pos/products")).toHaveLength(1);
    expect(counter.store.getState().searchText).toBe("");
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
    expect(shell.store.getState().keyState.searchResults).toBe(2);
    counter.moveResult(1);
    counter.moveResult(1);
    counter.addResult();
    await vi.waitFor(() => expect(cart()).toHaveLength(1));
    expect(cart()[0]?.displayName).toBe("Gula Aren");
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

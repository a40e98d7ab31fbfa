import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshToken, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { createShell, type Shell } from "../shell/shellStore";
import { catalogOf, sameList, type Catalog } from "./catalog";
import { readCatalogCacheParts } from "../core/localStore";
import { prepareCatalog, prepareCatalogParts, prepareCatalogText } from "./catalogText";
import { catalogWork, sliceSize, type CatalogAnswer } from "./catalogWorker";
import { filterCatalog, indexCatalog, orderCatalog, type Product } from "./products";
import { startClientAgain } from "../core/testing/freshClient";

const products: Product[] = [
  { id: 1, name: "Kopi Bubuk Sari", code: "8991000000011", views: 5 },
  { id: 2, name: "Kopi Susu", code: "8991000000028", featured: 1 },
  { id: 3, name: "Teh Celup Sari", code: "8991000000035", promotion: 1 },
  { id: 4, name: "Gula Pasir", product_code: "GP-1", views: 9 },
  { id: 5, name: "Kacang Kopi", code: "KK-5" },
];

let shell: Shell;
let catalog: Catalog;
let list: Product[];
/** Answers the store gives before it answers with `list`. */
let answersFirst: { status: number; body: string }[] = [];

/** A signed-in shell whose store answers `list`; the catalog cache starts empty. */
async function start() {
  list = products;
  answersFirst = [];
  const host = installFakeStore({
    routes: { "GET /go-api/pos/desktop/products": () => answersFirst.shift() ?? reply(200, list) },
  });
  shell = createShell();
  catalog = catalogOf(shell);
  shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
  await vi.waitFor(() => expect(catalog.store.getState().catalog).toHaveLength(products.length));
  await vi.waitFor(() => expect(catalog.store.getState().catalogLoading).toBe(false));
  return {
    cacheReads: () => host.calls.filter((c) => c.command === "read_catalog_cache" && c.args.offset === 0).length,
    fetches: () => host.sent("/go-api/pos/desktop/products").length,
    host,
  };
}

beforeEach(() => {
  localStorage.clear();
  startClientAgain();
});
afterEach(() => {
  catalog.dispose();
  removeFakeHost();
});

describe("the catalog kept for the session", () => {
  it("opens again from memory; the store's list is read back from the cache only when it changed", async () => {
    const count = await start();
    // The empty cache, then the store's list as the host stored it.
    expect([count.cacheReads(), count.fetches()]).toEqual([2, 1]);
    const shown = catalog.store.getState().catalogShown;

    await catalog.openByHand();
    expect([count.cacheReads(), count.fetches()]).toEqual([2, 2]);
    expect(catalog.store.getState().catalogShown).toBe(shown);

    list = [...products.slice(0, 4), { ...products[4], name: "Kacang Kopi Sangrai" }];
    await catalog.openByHand();
    expect([count.cacheReads(), count.fetches()]).toEqual([3, 3]);
    expect(catalog.store.getState().catalogShown.map((p) => p.name)).toContain("Kacang Kopi Sangrai");
    // The list never went through the page's own request or SQL.
    const pageCalls = count.host.calls.filter((c) => c.command === "api_request" || c.command === "sql_execute");
    expect(
      pageCalls.filter(
        (c) => JSON.stringify(c.args).includes("desktop/products") || String(c.args.query).includes("INTO pos_product_catalog"),
      ),
    ).toEqual([]);
  });

  it("keeps the cached list through a refusal, resends once after token_expired, and shows an answer that is no list as empty", async () => {
    const count = await start();
    type Case = [string, () => { status: number; body: string }[], string[]];
    const names = (list: Product[]) => list.map((p) => p.name as string);
    const cases: Case[] = [
      ["refused", () => [reply(500, { message: "rusak" })], names(products)],
      [
        "token_expired, then the list",
        () => [reply(401, { message: "token_expired" }), reply(200, products.slice(0, 2))],
        names(products.slice(0, 2)),
      ],
      ["no list", () => [reply(200, { status: "error" })], []],
    ];
    for (const [what, answers, shown] of cases) {
      answersFirst = answers();
      const fetchesBefore = count.fetches();
      await catalog.openByHand();
      expect(names([...catalog.store.getState().catalog]), what).toEqual(shown);
      expect(count.fetches() - fetchesBefore, what).toBe(answers().length);
    }
    // After a list that was none, the cache still holds the last list the store sent.
    const stored = await prepareCatalogParts((each) => readCatalogCacheParts("https://t", "1", each));
    expect(stored.products.map((p) => p.name)).toEqual(products.slice(0, 2).map((p) => p.name));
  });

  it("a filter typed on from a shorter one finds what a fresh search finds", async () => {
    await start();
    const full = catalog.store.getState().catalogIndex;
    for (const typed of ["k", "ko", "kop", "kopi ", "kopi s", "ko", "", "sari", "SARI ", "sarix", "sa", "89910000000", "gp"]) {
      catalog.setFilter(typed);
      expect(catalog.store.getState().catalogShown, typed).toEqual(filterCatalog(full, typed));
    }
  });
});

describe("thumbnail downloads", () => {
  it("go six at a time, each six stored in one write, and wait while the cashier types", async () => {
    list = Array.from({ length: 8 }, (_, i) => ({ id: i + 1, name: `Produk ${i + 1}`, image: `thumb-${i + 1}.png` }));
    const host = installFakeStore({ routes: { "GET /go-api/pos/desktop/products": () => reply(200, list) } });
    const bridge = window.__sarivoHost;
    if (!bridge) throw new Error("no fake host");
    const answer = bridge.invoke.bind(bridge);
    let typing = true;
    let fetched = 0;
    window.__sarivoHost = {
      ...bridge,
      invoke(command, args) {
        // The cashier starts typing while the first six come in.
        if (command === "fetch_image") {
          fetched += 1;
          window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
          return Promise.resolve(`data:image/png;base64,${String((args as { url: string }).url.length)}`);
        }
        return answer(command, args);
      },
    };
    const count = (command: string, start = "") =>
      host.calls.filter((c) => c.command === command && String(c.args.query ?? "").startsWith(start)).length;
    shell = createShell();
    catalog = catalogOf(shell);
    shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
    await vi.waitFor(() => expect(fetched).toBe(6));
    const keys = setInterval(() => {
      if (typing) window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
    }, 100);
    try {
      await new Promise((r) => setTimeout(r, 1000));
      expect(fetched).toBe(6);
      typing = false;
      await vi.waitFor(() => expect(fetched).toBe(8), { timeout: 3000 });
    } finally {
      clearInterval(keys);
    }
    await vi.waitFor(() => expect(count("sql_execute", "INSERT INTO pos_product_thumbnails")).toBe(2));
    await vi.waitFor(() => expect(catalog.store.getState().thumbnails.size).toBe(8));
  });
});

describe("a cached list's text", () => {
  it("comes out as the server's list, in catalog order and indexed; unreadable or other text is an empty list", async () => {
    const prepared = await prepareCatalogText(JSON.stringify(products));
    expect(prepared.products).toEqual(products);
    expect(prepared.index.map((e) => e.product.id)).toEqual(orderCatalog(products).map((p) => p.id));
    expect(prepared.index).toEqual(indexCatalog(orderCatalog(products)));
    for (const text of ["", "{", '{"id":1}', "null"]) expect((await prepareCatalogText(text)).products, text).toEqual([]);
    expect(prepareCatalog([]).index).toEqual([]);
  });

  it("is parsed and indexed by the worker from the parts it is read in, in slices; unreadable text is an empty list", () => {
    const many: Product[] = Array.from({ length: sliceSize + 5 }, (_, i) => ({ id: i, name: `Produk ${i} é`, views: i % 7 }));
    const whole = JSON.stringify(many);
    const cases: [string, string[], Product[], boolean][] = [
      ["one part", [whole], many, false],
      ["parts cut anywhere", [whole.slice(0, 1), whole.slice(1, 5000), whole.slice(5000)], many, false],
      ["no list", ['{"id":', "1}"], [], false],
      ["not JSON", ["[{"], [], true],
      ["nothing", [], [], true],
    ];
    for (const [what, parts, expected, fails] of cases) {
      const answers: CatalogAnswer[] = [];
      const work = catalogWork((answer) => answers.push(answer));
      for (const part of parts) work({ id: 7, part });
      work({ id: 8, part: "[]" });
      work({ id: 7, end: true });
      expect(
        answers.every((a) => a.id === 7),
        what,
      ).toBe(true);
      if (fails) {
        expect(
          answers.map((a) => "failed" in a),
          what,
        ).toEqual([true]);
        continue;
      }
      const slices = answers.flatMap((a) => ("slice" in a ? [a.slice] : []));
      const haystacks = answers.flatMap((a) => ("slice" in a ? a.haystacks : []));
      expect(slices.flat(), what).toEqual(expected);
      expect(
        slices.every((slice) => slice.length <= sliceSize),
        what,
      ).toBe(true);
      const last = answers[answers.length - 1];
      if (!last || !("order" in last)) throw new Error(`${what}: no order`);
      const indexed = indexCatalog(orderCatalog(expected));
      expect(
        Array.from(last.order).map((at) => expected[at]),
        what,
      ).toEqual(indexed.map((e) => e.product));
      expect(
        Array.from(last.order).map((at) => haystacks[at]),
        what,
      ).toEqual(indexed.map((e) => e.haystack));
    }
  });

  it("an unchanged answer is the same list; any changed field, nested value, extra field or order is not", () => {
    const copy = JSON.parse(JSON.stringify(products)) as Product[];
    expect(sameList(products, copy)).toBe(true);
    const changed: [string, Product[]][] = [
      ["a name", copy.map((p, i) => (i === 2 ? { ...p, name: "Teh" } : p))],
      ["a nested value", copy.map((p, i) => (i === 0 ? { ...p, units: [{ id: 1 }] } : p))],
      ["an extra field", copy.map((p, i) => (i === 4 ? { ...p, featured: 0 } : p))],
      ["the order", [...copy].reverse()],
      ["one fewer", copy.slice(1)],
    ];
    for (const [what, other] of changed) expect(sameList(products, other), what).toBe(false);
    const nested = [{ id: 1, units: [{ id: 1, price: 5 }] }];
    expect(sameList(nested, [{ id: 1, units: [{ id: 1, price: 6 }] }])).toBe(false);
    expect(sameList(nested, JSON.parse(JSON.stringify(nested)) as Product[])).toBe(true);
  });
});

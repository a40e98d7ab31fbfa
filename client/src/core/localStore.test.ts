// The local store against the host's real SQL service (through the headless
// runner), and its browser-storage route.
import { execFileSync } from "node:child_process";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cmdAvailable, cmdBinary, installCmdHost } from "./testing/cmdBridge";
import { removeFakeHost } from "./testing/fakeHost";
import type { Intent } from "./intents";
import {
  cacheThumbnail,
  intentLedger,
  intentOwner,
  readAheadForStart,
  readCartSnapshot,
  readCatalogCache,
  readPreferences,
  readThumbnailCache,
  writeCartSnapshot,
  writeCatalogCache,
  writePreferences,
} from "./localStore";
import { startClientAgain } from "./testing/freshClient";

beforeEach(() => {
  startClientAgain();
  localStorage.clear();
});
afterEach(() => removeFakeHost());

describe.skipIf(!cmdAvailable)("inside the host (real SQLite)", () => {
  it("shares rows between spellings of one host and of one user", async () => {
    const { configHome } = installCmdHost();
    // A new file: the cart's read finds no table, so it waits for the tables to be made.
    expect(await readCartSnapshot("https://toko.example")).toEqual({ cart: [], customer: null });
    const tables = execFileSync(
      cmdBinary,
      [
        "sql_select",
        JSON.stringify({ db: "sqlite:sarivo-pos.db", query: "SELECT name FROM sqlite_master WHERE type = 'table'", values: [] }),
      ],
      { env: { ...process.env, XDG_CONFIG_HOME: configHome } },
    );
    expect(JSON.parse(String(tables))).toContainEqual({ name: "pos_cart_snapshots" });
    await writePreferences(" HTTPS://Toko.Example// ", " Kasir ", { warehouseId: "2", billerId: "" });
    expect(await readPreferences("https://toko.example", "kasir")).toEqual({ warehouseId: "2", billerId: "" });
    expect(await readPreferences("https://toko.example", "lain")).toEqual({ warehouseId: "", billerId: "" });
    await writePreferences("https://toko.example", "", { warehouseId: "1", billerId: "3" });
    expect(await readPreferences("https://toko.example/", "  ")).toEqual({ warehouseId: "1", billerId: "3" });

    await writeCartSnapshot("https://Toko.example/", [{ id: 1, qty: 2 }], null);
    expect(await readCartSnapshot("https://toko.example")).toEqual({ cart: [{ id: 1, qty: 2 }], customer: null });
    await writeCartSnapshot("https://toko.example", [], { id: 7, name: "Budi" });
    expect(await readCartSnapshot("https://toko.example")).toEqual({ cart: [], customer: { id: 7, name: "Budi" } });
    expect(await readCartSnapshot("https://other.example")).toEqual({ cart: [], customer: null });

    await writeCatalogCache("https://toko.example", 1, [{ id: 5, name: "Beras" }]);
    expect(await readCatalogCache("HTTPS://TOKO.EXAMPLE", "1")).toEqual([{ id: 5, name: "Beras" }]);
    expect(await readCatalogCache("https://toko.example", 2)).toEqual([]);
  });

  it("adds the customer column to a file made before it existed, once and quietly", async () => {
    const { configHome } = installCmdHost();
    const run = (query: string) =>
      execFileSync(cmdBinary, ["sql_execute", JSON.stringify({ db: "sqlite:sarivo-pos.db", query, values: [] })], {
        env: { ...process.env, XDG_CONFIG_HOME: configHome },
      });
    run(
      "CREATE TABLE pos_cart_snapshots (scope TEXT PRIMARY KEY NOT NULL, cart_json TEXT NOT NULL, updated_at INTEGER NOT NULL)",
    );
    run(`INSERT INTO pos_cart_snapshots VALUES ('https://toko', '[{"id":1}]', 1)`);
    readAheadForStart("https://toko", "kasir"); // a cart read at a start waits for the column too
    expect(await readCartSnapshot("https://toko")).toEqual({ cart: [{ id: 1 }], customer: null });
    await writeCartSnapshot("https://toko", [{ id: 2 }], { id: 3 });
    startClientAgain(); // a later run opens the file again
    expect(await readCartSnapshot("https://toko")).toEqual({ cart: [{ id: 2 }], customer: { id: 3 } });
  });

  it("keeps intents per cashier, forgets only the very key, and ends a sale with its emptied cart or not at all", async () => {
    const { configHome } = installCmdHost();
    const intent: Intent = {
      owner: intentOwner("https://Toko/", "Kasir"),
      kind: "sale",
      key: "desktop-sale-1",
      subject: "a-1\nb-2",
      digest: "d1",
      request: { products: [{ id: 1 }], payments: [] },
      at: 5,
    };
    await intentLedger.write(intent);
    expect(await intentLedger.read("https://toko::kasir", "sale")).toEqual(intent);
    expect(await intentLedger.read("https://toko::lain", "sale")).toBeNull();
    expect(await intentLedger.read("https://toko::kasir", "expense")).toBeNull();
    await intentLedger.drop({ ...intent, key: "desktop-sale-0" });
    expect(await intentLedger.read(intent.owner, "sale")).toEqual(intent);

    await writeCartSnapshot("https://toko", [{ id: 1 }], null);
    const sql = (query: string) =>
      execFileSync(cmdBinary, ["sql_execute", JSON.stringify({ db: "sqlite:sarivo-pos.db", query, values: [] })], {
        env: { ...process.env, XDG_CONFIG_HOME: configHome },
      });
    sql(
      "CREATE TRIGGER full_disk BEFORE UPDATE ON pos_cart_snapshots BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
    );
    await expect(intentLedger.finishSale("https://toko", [], { id: 1 }, intent)).rejects.toThrow(/disk is full/);
    expect(await intentLedger.read(intent.owner, "sale")).toEqual(intent);
    expect((await readCartSnapshot("https://toko")).cart).toEqual([{ id: 1 }]);
    sql("DROP TRIGGER full_disk");
    await intentLedger.finishSale("https://toko", [], { id: 1 }, intent);
    expect(await intentLedger.read(intent.owner, "sale")).toBeNull();
    expect(await readCartSnapshot("https://toko")).toEqual({ cart: [], customer: { id: 1 } });
  });

  it("answers intents from memory exactly as the file would, a write during the first read and a failed write included", async () => {
    const { configHome } = installCmdHost();
    const sql = (query: string) =>
      execFileSync(cmdBinary, ["sql_execute", JSON.stringify({ db: "sqlite:sarivo-pos.db", query, values: [] })], {
        env: { ...process.env, XDG_CONFIG_HOME: configHome },
      });
    const mine: Intent = {
      owner: "https://toko::a",
      kind: "sale",
      key: "k-a",
      subject: "s",
      digest: "d",
      request: { n: 1 },
      at: 1,
    };
    const theirs: Intent = { ...mine, owner: "https://toko::b", key: "k-b" };
    await intentLedger.write(theirs);
    startClientAgain(); // the first look of a fresh client reads the file...
    const [before] = await Promise.all([intentLedger.withSubject("sale", "s"), intentLedger.write(mine)]);
    expect(before.map((i) => i.key)).toContain("k-b"); // ...while a write is on its way
    const afterwards = async () => ({
      mine: await intentLedger.read(mine.owner, "sale"),
      subject: (await intentLedger.withSubject("sale", "s")).map((i) => i.key).sort(),
    });
    expect(await afterwards()).toEqual({ mine, subject: ["k-a", "k-b"] });

    // A write the file refuses changes nothing known; its failure is told.
    sql("CREATE TRIGGER full_disk BEFORE DELETE ON pos_intents BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    await expect(intentLedger.drop(theirs)).rejects.toThrow(/disk is full/);
    expect(await afterwards()).toEqual({ mine, subject: ["k-a", "k-b"] });
    sql("DROP TRIGGER full_disk");
    await intentLedger.drop(theirs);
    await intentLedger.write({ ...mine, key: "k-a2" });
    const known = await afterwards();
    startClientAgain();
    expect(await afterwards()).toEqual(known);
    expect(known).toEqual({ mine: { ...mine, key: "k-a2" }, subject: ["k-a2"] });

    // With the cart it sends: both kept, or neither.
    const next = { ...mine, key: "k-a3" };
    sql(
      "CREATE TRIGGER full_disk BEFORE INSERT ON pos_cart_snapshots BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
    );
    await expect(intentLedger.write(next, { host: "https://Toko/", cart: [{ id: 9 }], customer: null })).rejects.toThrow(
      /disk is full/,
    );
    startClientAgain();
    expect((await intentLedger.read(mine.owner, "sale"))?.key).toBe("k-a2");
    sql("DROP TRIGGER full_disk");
    await intentLedger.write(next, { host: "https://Toko/", cart: [{ id: 9 }], customer: { id: 2 } });
    startClientAgain();
    expect([(await intentLedger.read(mine.owner, "sale"))?.key, await readCartSnapshot("https://toko")]).toEqual([
      "k-a3",
      { cart: [{ id: 9 }], customer: { id: 2 } },
    ]);
  });

  it("records read ahead at a start are each taken once, and dropped by any write before they are taken", async () => {
    installCmdHost();
    await writePreferences("https://toko", "kasir", { warehouseId: "1", billerId: "1" });
    await writeCartSnapshot("https://toko", [{ id: 1 }], null);
    startClientAgain();
    readAheadForStart("https://Toko/", " Kasir ");
    expect(await readPreferences("https://toko", "kasir")).toEqual({ warehouseId: "1", billerId: "1" });
    readAheadForStart("https://toko", "kasir");
    await writePreferences("https://toko", "kasir", { warehouseId: "2", billerId: "1" });
    await writeCartSnapshot("https://toko", [{ id: 2 }], null);
    expect([await readPreferences("https://toko", "kasir"), (await readCartSnapshot("https://toko")).cart]).toEqual([
      { warehouseId: "2", billerId: "1" },
      [{ id: 2 }],
    ]);
  });

  it("reads never fail: a broken row gives the empty result", async () => {
    const { configHome } = installCmdHost();
    await writeCatalogCache("https://toko", 1, []);
    execFileSync(
      cmdBinary,
      [
        "sql_execute",
        JSON.stringify({
          db: "sqlite:sarivo-pos.db",
          query: "UPDATE pos_product_catalog SET products_json = '{nope'",
          values: [],
        }),
      ],
      { env: { ...process.env, XDG_CONFIG_HOME: configHome } },
    );
    expect(await readCatalogCache("https://toko", 1)).toEqual([]);
    expect(await readThumbnailCache("https://toko")).toEqual(new Map());
    // A thumbnail fetch that fails stores nothing.
    await expect(cacheThumbnail("https://toko", "http://insecure/x.png")).rejects.toMatchObject({
      kind: "refused",
      message: "URL gambar tidak valid.",
    });
  });
});

describe("outside the host (browser storage)", () => {
  it("keeps cart, preferences and catalog in local storage and reads the older bare-list cart", async () => {
    localStorage.setItem("sarivo-pos-cart:https://toko", JSON.stringify([{ id: 1 }]));
    expect(await readCartSnapshot("https://TOKO/")).toEqual({ cart: [{ id: 1 }], customer: null });
    await writeCartSnapshot("https://toko", [{ id: 2 }], { id: 9 });
    expect(JSON.parse(localStorage.getItem("sarivo-pos-cart:https://toko") ?? "")).toEqual({
      cart: [{ id: 2 }],
      customer: { id: 9 },
    });
    await writePreferences("https://toko", "Kasir", { warehouseId: "1", billerId: "2" });
    expect(localStorage.getItem("sarivo-pos-preferences:https://toko::kasir")).toBe('{"warehouseId":"1","billerId":"2"}');
    await writeCatalogCache("https://toko", 3, [{ id: 1 }]);
    expect(await readCatalogCache("https://toko", 3)).toEqual([{ id: 1 }]);
    expect(await cacheThumbnail("https://toko", "https://toko/assets/thumbsmini/a.png")).toBe(
      "https://toko/assets/thumbsmini/a.png",
    );
    const intent: Intent = {
      owner: "https://toko::kasir",
      kind: "expense",
      key: "k1",
      subject: "s",
      digest: "d",
      request: { a: 1 },
      at: 1,
    };
    await intentLedger.write(intent);
    expect(await intentLedger.read("https://toko::kasir", "expense")).toEqual(intent);
    await intentLedger.finishSale("https://toko", [], null, { ...intent, key: "k2" });
    expect(await intentLedger.read("https://toko::kasir", "expense")).toEqual(intent);
    await intentLedger.drop(intent);
    expect(await intentLedger.read("https://toko::kasir", "expense")).toBeNull();
    localStorage.setItem("sarivo-pos-cart:https://toko", "{broken");
    expect(await readCartSnapshot("https://toko")).toEqual({ cart: [], customer: null });
  });
});

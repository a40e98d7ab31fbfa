// The outbox in the host's real SQLite (through the headless runner): a kept
// sale, its emptied cart and the end of its intent are one transaction.
import { execFileSync } from "node:child_process";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cmdAvailable, cmdBinary, installCmdHost } from "./testing/cmdBridge";
import { removeFakeHost } from "./testing/fakeHost";
import type { Intent } from "./intents";
import {
  intentLedger,
  intentOwner,
  outboxStore,
  readCartSnapshot,
  readConfigCache,
  writeCartSnapshot,
  writeConfigCache,
} from "./localStore";
import type { OutboxSale } from "./outbox";
import { startClientAgain } from "./testing/freshClient";

beforeEach(() => {
  startClientAgain();
  localStorage.clear();
});
afterEach(() => removeFakeHost());

const owner = intentOwner("https://Toko/", "Kasir");
const kept = (n: number, who = owner): OutboxSale => ({
  owner: who,
  localNumber: `OFF-AB12CD34-20261216-${n}`,
  key: `desktop-sale-${n}`,
  request: { products: [{ product_id: n, quantity: 1 }], payments: [{ paid_by: "CASH", amount: 1000 }], note: 'ü "€"' },
  receipt: { customer: "Umum" },
  at: 1000 + n,
  state: "pending",
  reference: "",
  saleId: "",
  message: "",
});

describe.skipIf(!cmdAvailable)("the outbox in SQLite", () => {
  it("keeps the sale, the emptied cart and the end of its intent together or not at all", async () => {
    const { configHome } = installCmdHost();
    const sql = (query: string) =>
      execFileSync(cmdBinary, ["sql_execute", JSON.stringify({ db: "sqlite:sarivo-pos.db", query, values: [] })], {
        env: { ...process.env, XDG_CONFIG_HOME: configHome },
      });
    const intent: Intent = {
      owner,
      kind: "sale",
      key: "desktop-sale-1",
      subject: "a-1",
      digest: "d",
      request: kept(1).request,
      at: 1,
    };
    await intentLedger.write(intent);
    await writeCartSnapshot("https://toko", [{ id: 1 }, { id: 2 }], { id: 4 });

    sql(
      "CREATE TRIGGER full_disk BEFORE UPDATE ON pos_cart_snapshots BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
    );
    await expect(outboxStore.finishOfflineSale("https://toko", [], { id: 1 }, kept(1))).rejects.toThrow(/disk is full/);
    expect(await outboxStore.list("https://toko")).toEqual([]);
    expect(await intentLedger.read(owner, "sale")).toEqual(intent);
    expect((await readCartSnapshot("https://toko")).cart).toEqual([{ id: 1 }, { id: 2 }]);

    sql("DROP TRIGGER full_disk");
    await outboxStore.finishOfflineSale("https://TOKO/", [], { id: 1 }, kept(1));
    expect(await outboxStore.list("https://toko")).toEqual([kept(1)]);
    expect(await intentLedger.read(owner, "sale")).toBeNull();
    expect(await readCartSnapshot("https://toko")).toEqual({ cart: [], customer: { id: 1 } });
    // A key is never kept twice.
    await expect(outboxStore.finishOfflineSale("https://toko", [], null, { ...kept(1), localNumber: "x" })).rejects.toThrow(
      /UNIQUE/,
    );
  });

  it("lists a host's sales of every cashier oldest first, never another host's, and keeps their states", async () => {
    installCmdHost();
    await outboxStore.finishOfflineSale("https://toko", [], null, kept(1));
    await outboxStore.finishOfflineSale("https://toko", [], null, kept(2, intentOwner("https://toko", "lain")));
    await outboxStore.finishOfflineSale("https://tokolain", [], null, kept(3, intentOwner("https://tokolain", "kasir")));
    await outboxStore.finishOfflineSale("https://toko", [], null, kept(4));
    await outboxStore.update({ ...kept(1), state: "sent", reference: "SALE/1", saleId: "11" });
    await outboxStore.update({ ...kept(4), state: "refused", message: "Produk 4 tidak ditemukan." });
    const listed = await outboxStore.list("https://toko");
    expect(listed.map((s) => [s.localNumber.slice(-1), s.owner, s.state, s.reference, s.saleId, s.message])).toEqual([
      ["1", "https://toko::kasir", "sent", "SALE/1", "11", ""],
      ["2", "https://toko::lain", "pending", "", "", ""],
      ["4", "https://toko::kasir", "refused", "", "", "Produk 4 tidak ditemukan."],
    ]);
    // The request comes back exactly as kept.
    expect(JSON.stringify(listed[1]?.request)).toBe(JSON.stringify(kept(2).request));
  });

  it("keeps the last configuration and payment methods per host and cashier", async () => {
    installCmdHost();
    await writeConfigCache("https://Toko/", "Kasir", { user: { username: "kasir" } }, [{ value: "CASH", label: "Cash" }]);
    expect(await readConfigCache("https://toko", "kasir")).toEqual({
      config: { user: { username: "kasir" } },
      methods: [{ value: "CASH", label: "Cash" }],
    });
    expect(await readConfigCache("https://toko", "lain")).toBeNull();
  });
});

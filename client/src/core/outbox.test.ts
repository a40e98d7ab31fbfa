import { describe, expect, it } from "vitest";
import { readSaleAnswer } from "./api/sales";
import { StoreFailure, statusFailure } from "./failure";
import {
  createOutboxSender,
  deviceTag,
  isUnreachable,
  nextLocalNumber,
  sendOne,
  type OutboxSale,
  type OutboxStore,
} from "./outbox";
import { HostFailure } from "./host";

const sale = (n: number, owner = "https://toko::kasir", state: OutboxSale["state"] = "pending"): OutboxSale => ({
  owner,
  localNumber: `OFF-AB12CD34-20261216-${n}`,
  key: `desktop-sale-${n}`,
  request: { products: [{ product_id: n, quantity: 1, subtotal: 1000 * n }], payments: [{ paid_by: "CASH", amount: 1000 * n }] },
  receipt: { customer: "Umum" },
  at: n,
  state,
  reference: "",
  saleId: "",
  message: "",
});

function memoryOutbox(sales: OutboxSale[]): OutboxStore & { sales: OutboxSale[] } {
  const box = {
    sales,
    list: (host: string) => Promise.resolve(box.sales.filter((s) => s.owner.startsWith(`${host}::`))),
    update(changed: OutboxSale) {
      box.sales = box.sales.map((s) => (s.key === changed.key ? changed : s));
      return Promise.resolve();
    },
  };
  return box;
}

describe("what the store's answer makes of a kept sale", () => {
  const cases: [string, () => Promise<unknown>, string, Partial<OutboxSale>][] = [
    [
      "stored: its reference and sale id",
      () => Promise.resolve({ success: true, sale_id: 41, reference_no: "SALE/0041" }),
      "go-on",
      { state: "sent", reference: "SALE/0041", saleId: "41" },
    ],
    [
      "stored, the reference under data",
      () => Promise.resolve({ success: true, data: { id: 9, reference_no: "SALE/9" } }),
      "go-on",
      { state: "sent", reference: "SALE/9", saleId: "9" },
    ],
    [
      "refused with success false: the store's text",
      () => Promise.resolve({ success: false, error: "Stok Beras tidak cukup." }),
      "go-on",
      { state: "refused", message: "Stok Beras tidak cukup." },
    ],
    [
      "refused with 422: the store's text",
      () => Promise.reject(statusFailure(422, "Produk 3 tidak ditemukan.")),
      "go-on",
      { state: "refused", message: "Produk 3 tidak ditemukan." },
    ],
    ["refused with 400", () => Promise.reject(statusFailure(400, "Data tidak valid.")), "go-on", { state: "refused" }],
    [
      "409: the key is known with another body",
      () => Promise.reject(statusFailure(409, "Idempotency key sudah dipakai.")),
      "go-on",
      { state: "check", message: "Idempotency key sudah dipakai." },
    ],
    ["401: waits for the sign-in", () => Promise.reject(statusFailure(401, "Sesi habis.")), "pause", { state: "pending" }],
    ["no connection", () => Promise.reject(new HostFailure("connect", "koneksi ditolak")), "stop", { state: "pending" }],
    ["a time-out", () => Promise.reject(new Error("Request timed out")), "stop", { state: "pending" }],
    ["a gateway's 503", () => Promise.reject(statusFailure(503, "HTTP 503")), "stop", { state: "pending" }],
    ["a 500", () => Promise.reject(statusFailure(500, "Server error")), "stop", { state: "pending" }],
    ["an answer that says neither", () => Promise.resolve({ data: {} }), "stop", { state: "pending" }],
    ["an unreadable answer", () => Promise.reject(new SyntaxError("Unexpected token <")), "stop", { state: "pending" }],
  ];
  it.each(cases)("%s", async (_name, answer, next, expected) => {
    // The answer is read as the sale call reads it.
    const step = await sendOne(sale(1), () => answer().then(readSaleAnswer));
    expect(step.next).toBe(next);
    expect(step.sale).toMatchObject(expected);
  });
});

describe("a sending round", () => {
  const who = { owner: "https://toko::kasir", host: "https://toko" };

  it("sends the cashier's pending sales oldest first, each under its own key with its stored body, and stops at the first unknown outcome", async () => {
    const box = memoryOutbox([
      sale(1),
      sale(2, "https://toko::lain"),
      sale(3, who.owner, "sent"),
      sale(4),
      sale(5, who.owner, "refused"),
      sale(6),
      sale(7),
    ]);
    const sent: [string, string][] = [];
    const outcomes: Record<string, () => Promise<unknown>> = {
      "desktop-sale-1": () => Promise.resolve({ success: true, sale_id: 1, reference_no: "SALE/1" }),
      "desktop-sale-4": () => Promise.reject(statusFailure(422, "Produk 4 tidak ditemukan.")),
      "desktop-sale-6": () => Promise.reject(new HostFailure("connect", "connection reset")),
    };
    const sender = createOutboxSender({
      store: box,
      who: () => who,
      send(request, key) {
        sent.push([key, JSON.stringify(request)]);
        return (outcomes[key] ?? (() => Promise.resolve({ success: true })))().then(readSaleAnswer);
      },
      changed: () => undefined,
    });
    expect(await sender.round()).toBe("stopped");
    expect(sent).toEqual([1, 4, 6].map((n) => [`desktop-sale-${n}`, JSON.stringify(sale(n).request)]));
    expect(box.sales.map((s) => [s.localNumber.slice(-1), s.state])).toEqual([
      ["1", "sent"],
      ["2", "pending"],
      ["3", "sent"],
      ["4", "refused"],
      ["5", "refused"],
      ["6", "pending"],
      ["7", "pending"],
    ]);

    // The next round starts again from the oldest pending one, under the same key.
    sent.length = 0;
    outcomes["desktop-sale-6"] = () => Promise.resolve({ success: true, sale_id: 6 });
    expect(await sender.round()).toBe("done");
    expect(sent.map(([key]) => key)).toEqual(["desktop-sale-6", "desktop-sale-7"]);
    // Nothing is sent twice once stored or refused.
    sent.length = 0;
    expect(await sender.round()).toBe("done");
    expect(sent).toEqual([]);
  });

  it("every trigger joins the round that runs: one request at a time, never two of one sale", async () => {
    const box = memoryOutbox([sale(1), sale(2)]);
    let inFlight = 0;
    let most = 0;
    const keys: string[] = [];
    const sender = createOutboxSender({
      store: box,
      who: () => who,
      async send(_request, key) {
        inFlight += 1;
        most = Math.max(most, inFlight);
        keys.push(key);
        await new Promise((r) => setTimeout(r, 10));
        inFlight -= 1;
        return readSaleAnswer({ success: true });
      },
      changed: () => undefined,
    });
    const ends = await Promise.all([sender.round(), sender.round(), sender.round()]);
    expect(ends).toEqual(["done", "done", "done"]);
    expect([most, keys]).toEqual([1, ["desktop-sale-1", "desktop-sale-2"]]);
  });

  it("a refused sign-in pauses sending until the cashier signs in again; another cashier's sales are never sent", async () => {
    const box = memoryOutbox([sale(1), sale(2)]);
    let owner = who.owner;
    let answer: () => Promise<unknown> = () => Promise.reject(statusFailure(401, "Sesi habis."));
    const keys: string[] = [];
    const sender = createOutboxSender({
      store: box,
      who: () => ({ owner, host: who.host }),
      send(_request, key) {
        keys.push(key);
        return answer().then(readSaleAnswer);
      },
      changed: () => undefined,
    });
    expect(await sender.round()).toBe("paused");
    expect(await sender.round()).toBe("paused");
    expect(keys).toEqual(["desktop-sale-1"]);
    owner = "https://toko::lain";
    sender.resume();
    answer = () => Promise.resolve({ success: true });
    expect(await sender.round()).toBe("done");
    expect(keys).toEqual(["desktop-sale-1"]);
    owner = who.owner;
    expect(await sender.round()).toBe("done");
    expect(keys).toEqual(["desktop-sale-1", "desktop-sale-1", "desktop-sale-2"]);
  });

  it("a state that cannot be written stops the round: the sale stays pending and goes again under its key", async () => {
    const box = memoryOutbox([sale(1), sale(2)]);
    box.update = () => Promise.reject(new Error("disk I/O error"));
    const keys: string[] = [];
    const sender = createOutboxSender({
      store: box,
      who: () => who,
      send: (_request, key) => {
        keys.push(key);
        return Promise.resolve(readSaleAnswer({ success: true }));
      },
      changed: () => undefined,
    });
    expect(await sender.round()).toBe("failed");
    expect([keys, box.sales[0]?.state]).toEqual([["desktop-sale-1"], "pending"]);
  });
});

describe("local numbers and reachability", () => {
  it.each([
    ["the first of the day", [], "OFF-AB12CD34-20261216-1"],
    [
      "after the day's last",
      ["OFF-AB12CD34-20261216-1", "OFF-AB12CD34-20261216-9", "OFF-AB12CD34-20261216-3"],
      "OFF-AB12CD34-20261216-10",
    ],
    ["other days and devices do not count", ["OFF-AB12CD34-20261215-7", "OFF-FFFF0000-20261216-4"], "OFF-AB12CD34-20261216-1"],
  ])("%s", (_name, used, expected) => {
    expect(nextLocalNumber("AB12CD34", new Date(2026, 11, 16, 23, 59).getTime(), used)).toBe(expected);
  });

  it("names a device by the random tail of its id", () => {
    expect(deviceTag("sarivo-pos-desktop-0f1e2d3c-aaaa-bbbb-cccc-12ab34cd56ef")).toBe("34CD56EF");
    expect(deviceTag("sarivo-pos-desktop-0f1e2d3c-aaaa-bbbb-cccc-99ab34cd56ef")).not.toBe(
      deviceTag("sarivo-pos-desktop-0f1e2d3c-aaaa-bbbb-cccc-12ab34cd56e0"),
    );
    expect(deviceTag("")).toBe("PC");
  });

  it.each([
    ["no connection", new HostFailure("connect", "koneksi ditolak"), true],
    ["a time-out", new HostFailure("timeout", "Timeout was reached"), true],
    // An answer came: the store is there, whatever became of the request.
    ["an unreadable answer", new SyntaxError("Unexpected token"), false],
    ["a body cut short", new HostFailure("unreadable", "transfer closed with 5 bytes remaining to read"), false],
    ["a bridge refusal", new HostFailure("refused", "invalid args for command `api_request`"), false],
    ["502", statusFailure(502, ""), true],
    ["503", statusFailure(503, ""), true],
    ["a 503 whose page is not JSON", new StoreFailure("unreadable", "Unexpected token", 503), true],
    ["504", statusFailure(504, ""), true],
    ["a refusal (422)", statusFailure(422, ""), false],
    ["401", statusFailure(401, ""), false],
    ["404", statusFailure(404, ""), false],
    ["500", statusFailure(500, ""), false],
  ])("%s: offline %s", (_name, failure, offline) => {
    expect(isUnreachable(failure)).toBe(offline);
  });
});

import { describe, expect, it } from "vitest";
import { readAnswer } from "./envelope";
import { statusFailure } from "./failure";
import { createIntents, type IntentCall } from "./intents";
import { memoryLedger } from "./testing/memoryLedger";

function setup() {
  const ledger = memoryLedger();
  let n = 0;
  const intents = createIntents(ledger, (prefix) => `${prefix}${++n}`);
  const sent: { request: unknown; key: string }[] = [];
  const call = (over: Partial<IntentCall> & { answer?: () => unknown } = {}): IntentCall => ({
    owner: "https://toko::kasir",
    kind: "register-add-cash",
    subject: "dialog-1",
    request: { amount: 50000 },
    send: (request, key) => {
      sent.push({ request, key });
      // A 2xx answer is read as a money call's: it must say success.
      return Promise.resolve()
        .then(over.answer ?? (() => ({ success: true })))
        .then((answer) => readAnswer(answer));
    },
    ...over,
  });
  return { ledger, intents, sent, call };
}

const fail = (failure: unknown) => () => {
  throw failure;
};

describe("the intent of a money call", () => {
  it.each([
    ["a dropped connection", fail("Couldn't connect to server")],
    ["a time-out", fail("Timeout was reached")],
    ["a 500", fail(statusFailure(500, "Terjadi kesalahan pada server."))],
    ["a 502", fail(statusFailure(502, "HTTP 502"))],
    ["a 401 after the resend", fail(statusFailure(401, "token_expired"))],
    ["a 409", fail(statusFailure(409, "Idempotency-Key sudah dipakai untuk permintaan lain."))],
    ["an unreadable answer", fail(new SyntaxError("Unexpected token <"))],
    ["an answer that does not say success", () => ({ data: {} })],
  ])("keeps its key after %s: the same call goes out again under it", async (_, answer) => {
    const { intents, sent, call } = setup();
    expect((await intents.run(call({ answer }))).status).toBe("unknown");
    expect((await intents.run(call())).status).toBe("success");
    expect(sent.map((s) => s.key)).toEqual(["desktop-register-add-cash-1", "desktop-register-add-cash-1"]);
  });

  it.each([
    ["success false", () => ({ success: false, message: "Register belum dibuka." })],
    ["a 400", fail(statusFailure(400, "Data tidak lengkap."))],
    ["a 404", fail(statusFailure(404, "Penjualan tidak ditemukan."))],
    ["a 413", fail(statusFailure(413, "Terlalu besar."))],
    ["a 422", fail(statusFailure(422, "Jumlah tidak valid."))],
  ])("is dropped on a definite refusal (%s): the next press is a new call", async (_, answer) => {
    const { intents, sent, call, ledger } = setup();
    expect((await intents.run(call({ answer }))).status).toBe("refused");
    expect(ledger.rows.size).toBe(0);
    await intents.run(call());
    expect(sent.map((s) => s.key)).toEqual(["desktop-register-add-cash-1", "desktop-register-add-cash-2"]);
  });

  it("is on disk before the request and gone only once the success is settled", async () => {
    const { intents, call, ledger } = setup();
    const seen: number[] = [];
    let settled = false;
    const result = await intents.run(
      call({
        answer: () => {
          seen.push(ledger.rows.size);
          return { success: true };
        },
        settle: async (intent) => {
          seen.push(ledger.rows.size);
          await ledger.drop(intent);
          settled = true;
        },
      }),
    );
    expect([result.status, seen, settled, ledger.rows.size]).toEqual(["success", [1, 1], true, 0]);
  });

  it("stays when the success cannot be made durable, and the success still counts", async () => {
    const { intents, call, ledger } = setup();
    const result = await intents.run(call({ settle: () => Promise.reject(new Error("disk full")) }));
    expect(result.status).toBe("success");
    expect(ledger.rows.size).toBe(1);
  });

  it("sends nothing when it cannot be written", async () => {
    const { intents, call, ledger, sent } = setup();
    ledger.failWrites = true;
    expect((await intents.run(call())).status).toBe("unsaved");
    expect(sent).toEqual([]);
  });

  it("never has two requests in flight", async () => {
    const { intents, call, sent } = setup();
    const results = await Promise.all([intents.run(call()), intents.run(call())]);
    expect(results.map((r) => r.status).sort()).toEqual(["busy", "success"]);
    expect(sent).toHaveLength(1);
  });

  it.each([
    ["changed", { request: { amount: 70000 } }],
    ["abandoned for a new one", { subject: "dialog-2" }],
  ])("%s while the outcome is unknown: asks, then resends it unchanged or goes on under a new key", async (_, change) => {
    const { intents, call, sent } = setup();
    await intents.run(call({ answer: fail("Timeout was reached") }));
    const conflict = await intents.run(call(change));
    expect(conflict.status).toBe("conflict");
    expect(sent).toHaveLength(1);
    await intents.run({ ...call(change), earlier: "resend" });
    expect(sent[1]).toEqual({ request: { amount: 50000 }, key: "desktop-register-add-cash-1" });
    await intents.run(call({ ...change, answer: fail("Timeout was reached") }));
    await intents.run({ ...call(change), earlier: "replace" });
    expect(sent[2]).toMatchObject({
      ...("request" in change ? change : { request: { amount: 50000 } }),
      key: "desktop-register-add-cash-2",
    });
  });

  it("belongs to its cashier: another's is neither reused nor in the way", async () => {
    const { intents, call, sent } = setup();
    await intents.run(call({ answer: fail("Timeout was reached") }));
    expect((await intents.run(call({ owner: "https://toko::lain" }))).status).toBe("success");
    expect(sent.map((s) => s.key)).toEqual(["desktop-register-add-cash-1", "desktop-register-add-cash-2"]);
    expect(await intents.stored("https://toko::kasir", "register-add-cash")).toMatchObject({
      key: "desktop-register-add-cash-1",
    });
  });
});

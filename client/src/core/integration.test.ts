// The client core against the real demo store through the real host
// commands (the headless runner): client and server agree on the wire.
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { apiGetProductDetail } from "./api/catalog";
import { apiGetPaymentMethods, apiGetPosConfig } from "./api/config";
import { apiGetRegisterPaymentMethods, apiGetRegisterSummary, apiOpenRegister } from "./api/register";
import { apiGetPaymentAttachment, apiGetSaleDetail, apiSubmitSale, apiVerifyBankMutation } from "./api/sales";
import { isAccessTokenExpired, signIn, type Session } from "./session";
import { cmdAvailable, installCmdHost } from "./testing/cmdBridge";
import { removeFakeHost } from "./testing/fakeHost";
import { callApi, idempotencyKey } from "./transport";

import { startDemoStore, type DemoStore } from "../../../tools/demo-store/start.mjs";

const storeBinary = process.env.SARIVO_DEMO_STORE ?? resolve(__dirname, "../../../build/bin/sarivo-demo-store");

const available = cmdAvailable && existsSync(storeBinary);

describe.skipIf(!available)("client core against the demo store", () => {
  let store: DemoStore;
  let info: Record<string, string> = {};
  let session: Session;

  beforeAll(async () => {
    store = await startDemoStore({ binary: storeBinary });
    info = store.info;
    installCmdHost({ SARIVO_EXTRA_CA_CERTS: info.ca ?? "" });
    session = await signIn(info.store ?? "", info.user ?? "", info.password ?? "");
  }, 30_000);

  afterAll(() => {
    removeFakeHost();
    store.stop();
  });

  const control = (body: Record<string, unknown>) => store.faults(body);

  it("signs in and reads the configuration", async () => {
    expect(session.host).toBe(info.store);
    expect(isAccessTokenExpired(session.accessToken)).toBe(false);
    const config = await apiGetPosConfig(session);
    expect(config.user?.username).toBe(info.user);
    expect((await apiGetPaymentMethods(session)).map((m) => m.value)).toContain("TRANSFER BCA");
  });

  it("refreshes an access token about to expire before sending", async () => {
    await control({ access_ttl: 1 });
    const short = await signIn(info.store ?? "", info.user ?? "", info.password ?? "");
    await control({ access_ttl: 900 });
    await new Promise((r) => setTimeout(r, 2100));
    const before = short.accessToken;
    // Client-side the token looks expired too: the refresh happens before sending.
    expect((await callApi(short, "/go-api/health")) as unknown).toMatchObject({ status: "success" });
    expect(short.accessToken).not.toBe(before);
    session = short;
  }, 20_000);

  it("submits a sale with a proof picture as multipart, idempotently, and reads the proof back", async () => {
    await apiOpenRegister(session, 100000, "Pagi");
    const summary = await apiGetRegisterSummary(session);
    expect(summary.has_open_register).toBe(true);
    expect((await apiGetRegisterPaymentMethods(session)).length).toBeGreaterThan(0);

    const item = await apiGetProductDetail(session, 10, 1, null);
    const price = Number(item.unit_price);
    const check = await apiVerifyBankMutation(session, {
      bank: "TRANSFER BCA",
      amount: 50000,
      senderName: "budi",
      date: "",
    });
    expect(check.found).toBe(true);
    const quantity = Math.ceil(50000 / price) + 1;
    const total = price * quantity;
    const sale = {
      idempotencyKey: idempotencyKey("desktop-sale-"),
      customerId: 2,
      warehouseId: 1,
      billerId: 1,
      products: [
        {
          product_id: item.id,
          product_name: item.name,
          quantity,
          unit_quantity: quantity,
          unit_price: price,
          item_discount: 0,
          fee: 0,
          admin: 0,
          subtotal: total,
          konversi: 1,
          product_unit_id: 1,
        },
      ],
      payments: [
        {
          paid_by: "CASH",
          amount: total - 50000,
          payment_note: "",
          balance_amount: 0,
          attachment: null,
          bank_mutation_token: "",
          bank_mutation_bypass: "0" as const,
          bank_mutation_bypass_reason: "",
        },
        {
          paid_by: "TRANSFER BCA",
          amount: 50000,
          payment_note: "",
          balance_amount: 0,
          attachment: { name: "bukti.png", mime: "image/png", dataBase64: "iVBORw0KGgo=" },
          bank_mutation_token: check.token,
          bank_mutation_bypass: "0" as const,
          bank_mutation_bypass_reason: "",
        },
      ],
    };
    const first = await apiSubmitSale(session, sale);
    const again = await apiSubmitSale(session, sale);
    expect(again).toEqual(first);
    expect(first.saleId).not.toBe("");
    const detail = await apiGetSaleDetail(session, first.saleId);
    expect(detail.inv).toMatchObject({ payment_status: "paid" });
    const proofs = (detail.payments ?? []).map((p) => String(p.attachment_url ?? "")).filter((u) => u !== "");
    expect(proofs).toHaveLength(1);
    expect(await apiGetPaymentAttachment(session, proofs[0] ?? "")).toBe("data:image/png;base64,iVBORw0KGgo=");
  }, 30_000);
});

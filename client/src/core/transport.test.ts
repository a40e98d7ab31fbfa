import { afterEach, describe, expect, it, vi } from "vitest";
import { freshToken, installFakeHost, removeFakeHost, reply } from "./testing/fakeHost";
import type { Session } from "./session";
import { failureOutcome } from "./intents";
import { StoreFailure, failureTextOr } from "./failure";
import { HostFailure } from "./host";
import { isUnreachable } from "./outbox";
import { callApi, encodeForm, sendForm, sendJsonRequest, sendMultipartApi } from "./transport";

afterEach(() => {
  removeFakeHost();
  vi.unstubAllGlobals();
});

const session = (): Session => ({ host: "https://toko", token: "long", accessToken: freshToken() });

describe("callApi", () => {
  it("sends bearer headers in order, caller headers last and winning", async () => {
    const host = installFakeHost(() => reply(200, { ok: 1 }));
    const s = session();
    await callApi(s, "/go-api/x", {
      method: "POST",
      headers: { Accept: "text/plain", "Content-Type": "application/json" },
      body: "{}",
    });
    const [request] = host.requests();
    expect(Object.entries(request?.headers ?? {})).toEqual([
      ["Accept", "text/plain"],
      ["Authorization", `Bearer ${s.accessToken}`],
      ["X-Authorization", `Bearer ${s.accessToken}`],
      ["Content-Type", "application/json"],
    ]);
    expect(request).toMatchObject({ url: "https://toko/go-api/x", method: "POST", body: "{}" });
  });

  it("uses the long-lived token outside /go-api/ and never retries there", async () => {
    const host = installFakeHost(() => reply(401, { message: "token_expired" }));
    await expect(callApi({ host: "https://toko", token: "long" }, "/assets/x")).rejects.toMatchObject({ status: 401 });
    expect(host.requests()).toHaveLength(1);
    expect(host.requests()[0]?.headers.Authorization).toBe("Bearer long");
  });

  it("resends once after token_expired with the same idempotency key; a second 401 is final", async () => {
    let sales = 0;
    const host = installFakeHost((_c, args) => {
      const url = (args.request as { url: string }).url;
      if (url.endsWith("/auth/refresh")) return reply(200, { data: { access_token: freshToken() } });
      sales += 1;
      return reply(401, { message: "token_expired" });
    });
    const failure = await callApi(session(), "/go-api/pos/sales", {
      method: "POST",
      headers: { "Idempotency-Key": "desktop-sale-k" },
    }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(StoreFailure);
    expect(failure).toMatchObject({ kind: "expired", status: 401 });
    expect(sales).toBe(2);
    const keys = host
      .requests()
      .filter((r) => r.url.endsWith("/sales"))
      .map((r) => r.headers["Idempotency-Key"]);
    expect(keys).toEqual(["desktop-sale-k", "desktop-sale-k"]);
  });

  it.each([[{ message: "Token tidak valid." }], [{ message: "lain", error: "token_expired" }]])(
    "does not retry another 401 (%j)",
    async (body) => {
      const host = installFakeHost(() => reply(401, body));
      await expect(callApi(session(), "/go-api/x")).rejects.toThrow(body.message);
      expect(host.requests()).toHaveLength(1);
    },
  );
});

describe("sendJsonRequest", () => {
  it.each([
    [reply(404, ""), "HTTP 404"],
    [reply(422, { error: "hanya error" }), "hanya error"],
    [reply(422, { message: "pesan", error: "error" }), "pesan"],
    [reply(500, { message: "" }), "HTTP 500"],
  ])("refused answer %j fails with %s", async (answer, message) => {
    installFakeHost(() => answer);
    await expect(sendJsonRequest("https://t/x")).rejects.toEqual(expect.objectContaining({ message }));
  });

  it("gives null for an empty 2xx body and fails on non-JSON inside the host", async () => {
    installFakeHost(() => reply(204, ""));
    await expect(sendJsonRequest("https://t/x")).resolves.toBeNull();
    installFakeHost(() => reply(200, "<html>"));
    await expect(sendJsonRequest("https://t/x")).rejects.toMatchObject({ kind: "unreadable", status: 200 });
  });

  // What each host failure of the exchange makes of a store call: the kind, whether the
  // counter turns offline, and a money call's outcome. The host's text is kept as the detail,
  // never shown as the failure's message (the screen shows its own text).
  it.each([
    ["connect", "Koneksi API gagal: Couldn't connect to server", "unreachable", true, "unknown"],
    ["timeout", "Koneksi API gagal: Timeout was reached", "unreachable", true, "unknown"],
    ["unreadable", "transfer closed with 5 bytes remaining to read", "unreadable", false, "unknown"],
    ["too_large", "response body larger than 64 MiB", "unreadable", false, "unknown"],
    ["tls", "Koneksi API gagal: SSL certificate problem: unable to get local issuer certificate", "faulted", false, "unknown"],
    ["refused", "invalid args for command `api_request`: field `request.url` must be a string", "refused", false, "refused"],
    ["failed", "cannot create an HTTP client", "faulted", false, "unknown"],
  ] as const)(
    "a host failure of kind %s (%s) is %s, offline %s, %s for money",
    async (hostKind, text, kind, offline, outcome) => {
      installFakeHost(() => {
        throw new HostFailure(hostKind, text);
      });
      const failure: unknown = await sendForm(session(), "/go-api/pos/sales", [["a", "1"]], { key: "desktop-sale-k" }).catch(
        (f: unknown) => f,
      );
      expect(failure).toMatchObject({ kind, status: 0, byHost: true, message: "", detail: text });
      expect(isUnreachable(failure)).toBe(offline);
      expect(failureOutcome(failure)).toBe(outcome);
      expect(failureTextOr(failure, "Gagal menyimpan penjualan.")).toBe("Gagal menyimpan penjualan.");
    },
  );

  it.each([
    [502, true],
    [503, true],
    [504, true],
    [500, false],
  ])("an answer %i is offline %s", async (status, offline) => {
    installFakeHost(() => reply(status, {}));
    expect(isUnreachable(await sendJsonRequest("https://t/x").catch((f: unknown) => f))).toBe(offline);
  });

  it("outside the host reads non-JSON as null, or HTTP status when refused", async () => {
    removeFakeHost();
    const fetchMock = vi
      .fn()
      .mockResolvedValueOnce(new Response("<html>", { status: 200 }))
      .mockResolvedValueOnce(new Response("<html>", { status: 502 }));
    vi.stubGlobal("fetch", fetchMock);
    await expect(sendJsonRequest("https://t/x", { method: "POST", body: "a=1" })).resolves.toBeNull();
    await expect(sendJsonRequest("https://t/x")).rejects.toMatchObject({ status: 502, message: "HTTP 502" });
    expect(fetchMock.mock.calls[0]).toEqual(["https://t/x", { method: "POST", headers: {}, body: "a=1" }]);
  });
});

describe("sendMultipartApi", () => {
  it("retries when either message or error is token_expired, with the same key", async () => {
    let uploads = 0;
    const host = installFakeHost((command) => {
      if (command === "api_request") return reply(200, { data: { access_token: freshToken() } });
      uploads += 1;
      return uploads === 1 ? reply(401, { message: "lain", error: "token_expired" }) : reply(200, { success: true });
    });
    const files = [{ field: "userfile", name: "a.jpg", mime: "image/jpeg", dataBase64: "AA==" }];
    await expect(
      sendMultipartApi(session(), "/go-api/sales/1/payments", { amount: "5" }, files, "desktop-sale-payment-k"),
    ).resolves.toEqual({
      success: true,
    });
    const uploadsSent = host.calls
      .filter((c) => c.command === "api_multipart_request")
      .map((c) => c.args.request as Record<string, unknown>);
    expect(uploadsSent).toHaveLength(2);
    expect(uploadsSent.map((r) => (r.headers as Record<string, string>)["Idempotency-Key"])).toEqual([
      "desktop-sale-payment-k",
      "desktop-sale-payment-k",
    ]);
    expect(uploadsSent[0]).toMatchObject({ url: "https://toko/go-api/sales/1/payments", fields: { amount: "5" }, files });
    expect((uploadsSent[0]?.headers as Record<string, string>)["Content-Type"]).toBeUndefined();
  });
});

describe("encodeForm", () => {
  it("keeps order and encodes the urlencoded way", () => {
    expect(
      encodeForm([
        ["b", "a b"],
        ["a", "*-._~!'()"],
        ["c", "é&="],
      ]),
    ).toBe("b=a+b&a=*-._%7E%21%27%28%29&c=%C3%A9%26%3D");
  });
});

describe("the outcome of a money call through the transport", () => {
  const answering = (answers: Record<string, () => ReturnType<typeof reply>>) =>
    installFakeHost((_command, args) => {
      const request = args.request as { url: string };
      return answers[new URL(request.url).pathname]?.() ?? reply(404, {});
    });
  const send = () => sendForm(session(), "/go-api/pos/register/add-cash", [["amount", "1"]], { key: "desktop-x" });

  it.each([
    [
      "a refresh the store refuses after token_expired",
      { "/go-api/auth/refresh": () => reply(422, { message: "Token tidak valid." }) },
    ],
    ["a 401 after the one resend", { "/go-api/auth/refresh": () => reply(200, { data: { access_token: freshToken() } }) }],
  ])("is unknown on %s (the first attempt may be stored)", async (_, refresh) => {
    answering({ "/go-api/pos/register/add-cash": () => reply(401, { message: "token_expired" }), ...refresh });
    const failure: unknown = await send().catch((f: unknown) => f);
    expect(failureOutcome(failure)).toBe("unknown");
  });

  it.each([
    ["refused by the store", () => reply(422, { message: "Token tidak valid." }), { kind: "expired", status: 422 }],
    ["a fault", () => reply(500, { message: "x" }), { kind: "expired", status: 500 }],
    [
      "without a token",
      () => reply(200, { data: {} }),
      { kind: "expired", message: "Sesi telah berakhir. Masuk kembali untuk melanjutkan." },
    ],
    ["behind a gateway that found no store", () => reply(503, {}), { kind: "unreachable", status: 503 }],
    ["answered with no JSON", () => reply(200, "<html>"), { kind: "unreadable" }],
  ])("a refresh %s after token_expired fails as %j", async (_, refresh, failure) => {
    answering({
      "/go-api/pos/register/add-cash": () => reply(401, { message: "token_expired" }),
      "/go-api/auth/refresh": refresh,
    });
    await expect(send()).rejects.toMatchObject(failure);
  });

  it.each([
    [409, "unknown"],
    [422, "refused"],
    [503, "unknown"],
  ])("a %i answered to the request itself is %s", async (status, outcome) => {
    answering({ "/go-api/pos/register/add-cash": () => reply(status, { message: "x" }) });
    expect(failureOutcome(await send().catch((f: unknown) => f))).toBe(outcome);
  });
});

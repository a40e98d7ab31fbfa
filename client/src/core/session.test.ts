import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, jwt, removeFakeHost, reply } from "./testing/fakeHost";
import {
  clearSession,
  getDeviceId,
  isAccessTokenExpired,
  loadRememberedPassword,
  normalizeHost,
  refreshAccessToken,
  restoreSession,
  sessionExpiredEvent,
  signIn,
  type Session,
} from "./session";
import { callApi } from "./transport";

beforeEach(() => localStorage.clear());
afterEach(() => removeFakeHost());

describe("normalizeHost", () => {
  it.each([
    ["  toko.example.com///  ", "https://toko.example.com"],
    ["HTTPS://Toko.Example/", "HTTPS://Toko.Example"],
    ["http://localhost:8080/", "http://localhost:8080"],
    ["   ", ""],
  ])("%j becomes %j", (typed, host) => expect(normalizeHost(typed)).toBe(host));
});

describe("device id", () => {
  it("replaces a blank stored id and keeps a real one", () => {
    localStorage.setItem("sarivo-pos-desktop-device-id", "   ");
    const id = getDeviceId();
    expect(id).toMatch(/^sarivo-pos-desktop-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(getDeviceId()).toBe(id);
  });
});

describe("isAccessTokenExpired", () => {
  const now = 1_800_000_000_000;
  const seconds = now / 1000;
  it.each([
    [undefined, true],
    ["no-dots", true],
    [`a.${btoa("not json")}.c`, true],
    [jwt({ sub: 1 }), true],
    [jwt({ exp: "soon" }), true],
    [jwt({ exp: seconds + 60 }), true],
    [jwt({ exp: seconds + 61 }), false],
  ])("%s expired: %s", (token, expired) => expect(isAccessTokenExpired(token, now)).toBe(expired));
});

describe("sign-in", () => {
  it("posts the form with secret and device, stores the session and keeps the access token in memory", async () => {
    const host = installFakeHost((command) => {
      if (command === "api_request") return reply(200, { success: true, data: { token: "long", access_token: "acc" } });
      return null;
    });
    const session = await signIn(" toko.example/ ", "kasir", "rahasia &=");
    expect(session).toEqual({ host: "https://toko.example", token: "long", accessToken: "acc" });
    const [request] = host.requests();
    expect(request?.url).toBe("https://toko.example/go-api/auth/login");
    expect(request?.method).toBe("POST");
    expect(request?.headers).toEqual({
      "Content-Type": "application/x-www-form-urlencoded",
      Accept: "application/json",
      "X-App-Secret": "sarivo-demo-secret",
      "X-Device-ID": getDeviceId(),
    });
    expect(request?.body).toBe(`username=kasir&password=rahasia+%26%3D&app_secret=sarivo-demo-secret&device_id=${getDeviceId()}`);
    expect(host.calls.find((c) => c.command === "secure_set")?.args).toEqual({
      account: "session",
      value: '{"host":"https://toko.example","token":"long"}',
    });
  });

  it.each([
    [{ success: false, message: "Akun dinonaktifkan." }, "Akun dinonaktifkan."],
    [{ success: true, data: {} }, "Login gagal."],
  ])("fails with the answer's message or the fallback: %j", async (answer, message) => {
    installFakeHost(() => reply(200, answer));
    await expect(signIn("toko", "a", "b")).rejects.toThrow(message);
  });
});

describe("restore and migrations", () => {
  it("moves an old browser-storage session into the credential store once", async () => {
    localStorage.setItem("sarivo-pos-desktop-session", JSON.stringify({ host: "https://a", token: "t" }));
    const store = new Map<string, string>();
    const host = installFakeHost((command, args) => {
      if (command === "secure_get") return store.get(args.account as string) ?? null;
      if (command === "secure_set") store.set(args.account as string, args.value as string);
      return null;
    });
    expect(await restoreSession()).toEqual({ host: "https://a", token: "t" });
    expect(localStorage.getItem("sarivo-pos-desktop-session")).toBeNull();
    expect(store.get("session")).toBe('{"host":"https://a","token":"t"}');
    expect(host.calls.filter((c) => c.command === "secure_set")).toHaveLength(1);
  });

  it("prefers the stored session, drops the old key unread, and gives none for broken records", async () => {
    localStorage.setItem("sarivo-pos-desktop-session", JSON.stringify({ host: "https://old", token: "o" }));
    let stored: string | null = '{"host":"https://new","token":"n"}';
    installFakeHost((command) => (command === "secure_get" ? stored : null));
    expect(await restoreSession()).toEqual({ host: "https://new", token: "n" });
    expect(localStorage.getItem("sarivo-pos-desktop-session")).toBeNull();
    stored = '{"host":"https://new"}';
    expect(await restoreSession()).toBeNull();
    stored = "not json";
    expect(await restoreSession()).toBeNull();
    installFakeHost(() => {
      throw "Credential store tidak dapat dibaca: locked";
    });
    expect(await restoreSession()).toBeNull();
  });

  it("leaves an old session that is not JSON in place", async () => {
    localStorage.setItem("sarivo-pos-desktop-session", "{broken");
    installFakeHost(() => null);
    expect(await restoreSession()).toBeNull();
    expect(localStorage.getItem("sarivo-pos-desktop-session")).toBe("{broken");
  });

  it("migrates a remembered password and signs out by deleting the session", async () => {
    localStorage.setItem("sarivo-login-password", "lama");
    const host = installFakeHost(() => null);
    expect(await loadRememberedPassword()).toBe("lama");
    expect(host.calls.map((c) => c.command)).toEqual(["secure_get", "secure_set"]);
    expect(localStorage.getItem("sarivo-login-password")).toBeNull();
    await clearSession();
    expect(host.calls.at(-1)).toEqual({ command: "secure_delete", args: { account: "session" } });
  });
});

describe("refresh", () => {
  it("three overlapping requests with an expired token make one refresh and use its token", async () => {
    const fresh = jwt({ exp: Math.floor(Date.now() / 1000) + 3600 });
    let refreshes = 0;
    const host = installFakeHost((_command, args) => {
      const request = args.request as { url: string };
      if (request.url.endsWith("/go-api/auth/refresh")) {
        refreshes += 1;
        return reply(200, { success: true, data: { access_token: fresh } });
      }
      return reply(200, { ok: true });
    });
    const session: Session = { host: "https://toko", token: "long", accessToken: jwt({ exp: 1 }) };
    await Promise.all([1, 2, 3].map(() => callApi(session, "/go-api/pos/config")));
    expect(refreshes).toBe(1);
    const refresh = host.requests()[0];
    expect(refresh?.headers).toEqual({
      Accept: "application/json",
      Authorization: "Bearer long",
      "X-Authorization": "Bearer long",
    });
    expect(refresh?.body).toBeNull();
    expect(
      host
        .requests()
        .slice(1)
        .map((r) => r.headers.Authorization),
    ).toEqual(Array(3).fill(`Bearer ${fresh}`));
    expect(session.accessToken).toBe(fresh);
  });

  it.each([
    [reply(401, { message: "Sesi tidak berlaku." }), true],
    [reply(200, { success: true, data: {} }), true],
    [reply(500, { message: "Server sibuk" }), false],
  ])("a refresh answered %j raises the event: %s", async (answer, raises) => {
    installFakeHost(() => answer);
    const expired = vi.fn();
    window.addEventListener(sessionExpiredEvent, expired);
    const failure = await refreshAccessToken({ host: "https://t", token: "x" }).catch((e: Error) => e.message);
    window.removeEventListener(sessionExpiredEvent, expired);
    expect(expired).toHaveBeenCalledTimes(raises ? 1 : 0);
    expect(failure).toBe(raises ? "Sesi telah berakhir. Masuk kembali untuk melanjutkan." : "Server sibuk");
  });

  it("a refusal that arrives after a new sign-in does not report the new session expired", async () => {
    let refuse: (value: unknown) => void = () => undefined;
    installFakeHost((command, args) => {
      const url = (args.request as { url: string } | undefined)?.url ?? "";
      if (command === "api_request" && url.endsWith("/auth/refresh")) return new Promise((r) => (refuse = r));
      if (command === "api_request") return reply(200, { success: true, data: { token: "baru", access_token: "a.b.c" } });
      return null;
    });
    const expired = vi.fn();
    window.addEventListener(sessionExpiredEvent, expired);
    const old = refreshAccessToken({ host: "https://t", token: "lama" }).catch((e: Error) => e.message);
    await signIn("https://t", "kasir", "rahasia");
    refuse(reply(401, { message: "Sesi tidak berlaku." }));
    expect(await old).toBe("Sesi telah berakhir. Masuk kembali untuk melanjutkan.");
    window.removeEventListener(sessionExpiredEvent, expired);
    expect(expired).not.toHaveBeenCalled();
  });
});

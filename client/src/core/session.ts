// Sign-in, the stored session and the two tokens.
import { appSecret } from "./config";
import type { SecureAccount } from "./host";
import { platform } from "./platform";
import { readAnswer, unreadable } from "./envelope";
import { StoreFailure } from "./failure";
import { sendJsonRequest } from "./http";
import { readLocal, removeLocal, storageKeys, writeLocal } from "./webStorage";
import { isRecord, parseJson, text } from "./wire";

export interface Session {
  host: string;
  token: string;
  /** Short-lived; held in memory only and replaced in place on refresh. */
  accessToken?: string;
}

export const sessionExpiredEvent = "sarivo-session-expired";
export const sessionExpiredText = "Sesi telah berakhir. Masuk kembali untuk melanjutkan.";

const deviceIdKey = storageKeys.deviceId;
const oldSessionKey = storageKeys.oldSession;
const oldPasswordKey = storageKeys.oldPassword;

export function normalizeHost(typed: string): string {
  const host = typed.trim().replace(/\/+$/, "");
  if (host === "" || /^https?:\/\//i.test(host)) return host;
  return `https://${host}`;
}

export function getDeviceId(): string {
  const stored = (readLocal(deviceIdKey) ?? "").trim();
  if (stored !== "") return stored;
  const made = `sarivo-pos-desktop-${crypto.randomUUID()}`;
  writeLocal(deviceIdKey, made);
  return made;
}

export function readSecureValue(account: SecureAccount): Promise<string | null> {
  return platform().secrets.get(account);
}

export function writeSecureValue(account: SecureAccount, value: string): Promise<void> {
  return platform().secrets.set(account, value);
}

export function deleteSecureValue(account: SecureAccount): Promise<void> {
  return platform().secrets.delete(account);
}

// The one refresh in flight for the whole client; a new sign-in or a
// sign-out drops it so that nothing waits on the previous session, and
// silences it: a refusal that comes back later speaks for a session that
// is gone and must not report the new one expired.
let refreshSlot: { promise: Promise<string> } | null = null;
let sessionEpoch = 0;

function dropRefresh(): void {
  refreshSlot = null;
  sessionEpoch += 1;
}

export async function signIn(
  typedHost: string,
  username: string,
  password: string,
  /** Runs before the new session is kept (what belonged to the previous one is set aside first). */
  beforeKeeping?: (host: string) => Promise<void>,
): Promise<Session> {
  const host = normalizeHost(typedHost);
  const device = getDeviceId();
  const body = new URLSearchParams([
    ["username", username],
    ["password", password],
    ["app_secret", appSecret],
    ["device_id", device],
  ]).toString();
  const answer = await sendJsonRequest(`${host}/go-api/auth/login`, {
    method: "POST",
    headers: {
      "Content-Type": "application/x-www-form-urlencoded",
      Accept: "application/json",
      "X-App-Secret": appSecret,
      "X-Device-ID": device,
    },
    body,
  });
  const reading = { textFrom: ["message"], fallback: "Login gagal." };
  const record = readAnswer(answer, reading);
  const data = isRecord(record.data) ? record.data : {};
  const token = text(data.token);
  if (token === "") throw unreadable(answer, reading);
  const session: Session = { host, token };
  const accessToken = text(data.access_token);
  if (accessToken !== "") session.accessToken = accessToken;
  dropRefresh();
  await beforeKeeping?.(host);
  await writeSecureValue("session", JSON.stringify({ host, token }));
  removeLocal(oldSessionKey);
  return session;
}

let earlyRead: Promise<Session | null> | null = null;

/** Starts reading the stored session before the first screen is drawn; the next restore takes that read. */
export function readSessionEarly(): void {
  earlyRead ??= readStoredSession();
}

export function restoreSession(): Promise<Session | null> {
  const read = earlyRead ?? readStoredSession();
  earlyRead = null;
  return read;
}

async function readStoredSession(): Promise<Session | null> {
  try {
    let stored = await readSecureValue("session");
    const old = readLocal(oldSessionKey);
    if (!stored && old !== null) {
      const parsed = parseJson(old);
      if (parsed === undefined) return null; // not JSON: left in place
      if (isRecord(parsed) && text(parsed.host) !== "" && text(parsed.token) !== "") {
        stored = JSON.stringify({ host: text(parsed.host), token: text(parsed.token) });
        await writeSecureValue("session", stored);
      }
    }
    removeLocal(oldSessionKey);
    const record = parseJson(stored);
    if (!isRecord(record)) return null;
    const host = text(record.host);
    const token = text(record.token);
    return host !== "" && token !== "" ? { host, token } : null;
  } catch {
    return null;
  }
}

export async function clearSession(): Promise<void> {
  dropRefresh();
  removeLocal(oldSessionKey);
  await deleteSecureValue("session");
}

export async function loadRememberedPassword(): Promise<string> {
  let password = await readSecureValue("password");
  const old = readLocal(oldPasswordKey);
  if (!password && old) {
    await writeSecureValue("password", old);
    password = old;
  }
  removeLocal(oldPasswordKey);
  return password ?? "";
}

export async function saveRememberedPassword(password: string | null): Promise<void> {
  removeLocal(oldPasswordKey);
  if (password) {
    await writeSecureValue("password", password);
  } else {
    await deleteSecureValue("password");
  }
}

export function isAccessTokenExpired(token: string | null | undefined, nowMs: number = Date.now()): boolean {
  if (!token) return true;
  const payload = token.split(".")[1];
  if (payload === undefined) return true;
  try {
    let base64 = payload.replace(/-/g, "+").replace(/_/g, "/");
    while (base64.length % 4 !== 0) base64 += "=";
    const claims = JSON.parse(atob(base64)) as unknown;
    const exp = isRecord(claims) ? Number(claims.exp) : Number.NaN;
    if (!Number.isFinite(exp)) return true;
    return exp <= Math.floor(nowMs / 1000) + 60;
  } catch {
    return true;
  }
}

export async function getAccessToken(session: Session): Promise<string> {
  if (isAccessTokenExpired(session.accessToken)) return refreshAccessToken(session);
  return session.accessToken as string;
}

export function refreshAccessToken(session: Session): Promise<string> {
  if (refreshSlot) return refreshSlot.promise;
  const slot: { promise: Promise<string> } = { promise: Promise.resolve("") };
  const epoch = sessionEpoch;
  const expired = (status: number): StoreFailure => {
    if (epoch === sessionEpoch) window.dispatchEvent(new Event(sessionExpiredEvent));
    return new StoreFailure("expired", sessionExpiredText, status);
  };
  slot.promise = (async () => {
    try {
      let answer: unknown;
      try {
        answer = await sendJsonRequest(`${session.host}/go-api/auth/refresh`, {
          method: "POST",
          headers: {
            Accept: "application/json",
            Authorization: `Bearer ${session.token}`,
            "X-Authorization": `Bearer ${session.token}`,
          },
        });
      } catch (failure) {
        if (failure instanceof StoreFailure && failure.status === 401) throw expired(401);
        throw failure;
      }
      const data = isRecord(answer) && isRecord(answer.data) ? answer.data : {};
      const accessToken = text(data.access_token);
      if (accessToken === "") throw expired(200);
      session.accessToken = accessToken;
      return accessToken;
    } finally {
      if (refreshSlot === slot) refreshSlot = null;
    }
  })();
  refreshSlot = slot;
  return slot.promise;
}

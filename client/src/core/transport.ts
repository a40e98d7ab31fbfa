// Authorized requests to the store server: bearer tokens, the one resend
// after "token_expired", multipart uploads and the shared encodings.
import type { ApiResponse, MultipartFile } from "./host";
import { StoreFailure, storeFailureOf } from "./failure";
import { exchange, parseBody, readExchange, sendJsonRequest, type RequestOptions } from "./http";
import { platform } from "./platform";
import { getAccessToken, refreshAccessToken, type Session } from "./session";
import { isRecord } from "./wire";

export { sendJsonRequest, type RequestOptions } from "./http";

export type Field = readonly [string, string];

/** application/x-www-form-urlencoded, fields in the given order. */
export function encodeForm(fields: readonly Field[]): string {
  return new URLSearchParams(fields.map(([k, v]) => [k, v])).toString();
}

/** A fresh read's query: the fields, then `_` = now in milliseconds. */
export function freshQuery(fields: readonly Field[] = [], nowMs: number = Date.now()): string {
  return encodeForm([...fields, ["_", String(nowMs)]]);
}

export const freshHeaders = { "Cache-Control": "no-cache", Pragma: "no-cache" } as const;

/** "desktop-…" followed by a random UUID. */
export function idempotencyKey(prefix: string): string {
  return `${prefix}${crypto.randomUUID()}`;
}

function isGoApi(path: string): boolean {
  return path.startsWith("/go-api/");
}

// A refresh the store turned down is the sign-in's failure, whatever its
// status: it never counts as the store's answer to the request itself, which
// may have reached the store before (or not at all). A refresh that found no
// store, an answer it could not read, or any failure of the exchange in the
// host, says nothing of the sign-in.
async function refreshed<T>(refresh: Promise<T>): Promise<T> {
  try {
    return await refresh;
  } catch (caught) {
    const failure = storeFailureOf(caught);
    if (failure.byHost || failure.kind === "unreachable" || failure.kind === "unreadable" || failure.kind === "expired") {
      throw failure;
    }
    throw new StoreFailure("expired", failure.message, failure.status);
  }
}

async function tokenFor(session: Session, path: string): Promise<string> {
  return isGoApi(path) ? refreshed(getAccessToken(session)) : session.token;
}

function authHeaders(token: string): Record<string, string> {
  return { Accept: "application/json", Authorization: `Bearer ${token}`, "X-Authorization": `Bearer ${token}` };
}

export function callApi(session: Session, path: string, options: RequestOptions = {}): Promise<unknown> {
  return callApiVia(session, path, options, sendJsonRequest);
}

/**
 * callApi with its exchange given: `exchange` sends one request and reads
 * its answer as sendJsonRequest does (a refused status fails as a
 * StoreFailure), so the resend after "token_expired" is the same.
 */
export async function callApiVia<T>(
  session: Session,
  path: string,
  options: RequestOptions,
  exchange: (url: string, options: RequestOptions) => Promise<T>,
): Promise<T> {
  const send = (token: string) =>
    exchange(`${session.host}${path}`, {
      ...options,
      method: options.method ?? "GET",
      headers: { ...authHeaders(token), ...(options.headers ?? {}) },
      body: options.body ?? null,
    });
  const token = await tokenFor(session, path);
  try {
    return await send(token);
  } catch (failure) {
    const retry =
      failure instanceof StoreFailure &&
      failure.status === 401 &&
      failure.message === "token_expired" &&
      isGoApi(path) &&
      path !== "/go-api/auth/refresh";
    if (!retry) throw failure;
    return send(await refreshed(refreshAccessToken(session)));
  }
}

/**
 * A multipart upload. Its resend rule is its own: the one refresh follows a
 * "token_expired" in `message` or `error` of a 401 with a body.
 */
export async function sendMultipartApi(
  session: Session,
  path: string,
  fields: Record<string, string>,
  files: MultipartFile[],
  key: string,
): Promise<unknown> {
  const multipart = platform().multipart;
  // Nothing was sent: as far as this computer goes, the store is out of reach for files.
  if (!multipart) throw new StoreFailure("unreachable", "Lampiran hanya dapat dikirim dari aplikasi desktop.");
  const send = (token: string): Promise<ApiResponse> =>
    exchange(() =>
      multipart({
        url: `${session.host}${path}`,
        headers: { ...authHeaders(token), "Idempotency-Key": key },
        fields,
        files,
      }),
    );
  let answer = await send(await refreshed(getAccessToken(session)));
  if (answer.status === 401 && answer.body !== "") {
    const body = parseBody(answer);
    if (isRecord(body) && (body.message === "token_expired" || body.error === "token_expired")) {
      answer = await send(await refreshed(refreshAccessToken(session)));
    }
  }
  return readExchange(answer);
}

/**
 * A state-changing form request: the fields form-encoded, with an
 * "Idempotency-Key" when one is given.
 */
export function sendForm(
  session: Session,
  path: string,
  fields: readonly Field[],
  options: { method?: string; key?: string; contentType?: string } = {},
): Promise<unknown> {
  const headers: Record<string, string> = { "Content-Type": options.contentType ?? "application/x-www-form-urlencoded" };
  if (options.key) headers["Idempotency-Key"] = options.key;
  return callApi(session, path, { method: options.method ?? "POST", headers, body: encodeForm(fields) });
}

/** Whether the multipart route is open (proof files travel only inside the host). */
export function canSendFiles(): boolean {
  return platform().multipart !== null;
}

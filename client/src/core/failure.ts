// The one failure of a store call, and the text of any failure, whoever
// raised it: the host rejects with a HostFailure (its text and its kind),
// the client raises Errors. Store calls decide by kind, never by text.
import { HostFailure, type HostFailureKind } from "./host";

/**
 * What became of a store call that did not give what was asked:
 * - refused: the store looked at the request and said no (a 2xx answer that
 *   refuses, or 400, 404, 413, 422); nothing was stored;
 * - faulted: the store answered with a fault that says nothing definite
 *   (409 a key used with another body, 403, 500, …); it may hold the request;
 * - expired: the sign-in was refused (401, or the token refresh turned down);
 * - unreachable: the store cannot be reached: no connection could be made
 *   (or it broke before any answer), a time-out, a gateway's 502/503/504;
 * - unreadable: an answer came that could not be read (cut short, too large,
 *   not JSON, not of the expected shape); it may hold the request.
 */
export type FailureKind = "refused" | "faulted" | "expired" | "unreachable" | "unreadable";

export class StoreFailure extends Error {
  readonly kind: FailureKind;
  /** The HTTP status of the answer: 0 when none came; 200 for any 2xx answer whose body refuses or is unreadable. */
  readonly status: number;
  /** The exchange itself failed in the host: the message is empty, the host's text is the detail. */
  readonly byHost: boolean;
  /** The host's own words, for a person who looks into it; the cashier sees the screen's text. */
  readonly detail: string;
  constructor(kind: FailureKind, message: string, status = 0, byHost = false, detail = "") {
    super(message);
    this.name = "StoreFailure";
    this.kind = kind;
    this.status = status;
    this.byHost = byHost;
    this.detail = detail;
  }
}

/** What a host failure of the exchange means for a store call. */
export const hostFailureStoreKind: Readonly<Record<HostFailureKind, FailureKind>> = {
  connect: "unreachable",
  timeout: "unreachable",
  // Refused before anything was sent: the store never saw it.
  refused: "refused",
  unreadable: "unreadable",
  too_large: "unreadable",
  tls: "faulted",
  status: "faulted",
  failed: "faulted",
};

// Statuses that say the store looked at this request and turned it down.
// 401 is not one: the store checks the sign-in before it looks at the key,
// and an earlier attempt under the same key may have gone through. 409 says
// the key is known with another body: the first may be stored.
const refusingStatuses = new Set([400, 404, 413, 422]);
const gatewayStatuses = new Set([502, 503, 504]);

/** The kind of an answer with a status outside 200–299. */
export function statusKind(status: number): FailureKind {
  if (refusingStatuses.has(status)) return "refused";
  if (status === 401) return "expired";
  if (gatewayStatuses.has(status)) return "unreachable";
  return "faulted";
}

/** A store failure of an answer with a status outside 200–299. */
export function statusFailure(status: number, message: string): StoreFailure {
  return new StoreFailure(statusKind(status), message, status);
}

/**
 * Any failure of a store call as a StoreFailure. What is not one already
 * came from the exchange: the host's failure, decided by its kind (its
 * text is kept as the detail, not shown: the screen shows its own text), an
 * answer that would not parse, or anything else the page raised, which says
 * nothing definite.
 */
export function storeFailureOf(failure: unknown): StoreFailure {
  if (failure instanceof StoreFailure) return failure;
  if (failure instanceof HostFailure) return new StoreFailure(hostFailureStoreKind[failure.kind], "", 0, true, failure.message);
  if (failure instanceof SyntaxError) return new StoreFailure("unreadable", failure.message);
  return new StoreFailure("faulted", failureText(failure));
}

export function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  if (failure === undefined || failure === null) return "";
  return String(failure);
}

/** The failure's text, or the fallback when it has none. */
export function failureTextOr(failure: unknown, fallback: string): string {
  const text = failureText(failure);
  return text !== "" ? text : fallback;
}

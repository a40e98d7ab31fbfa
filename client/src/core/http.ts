// Raw JSON requests to the store server, through the platform's exchange.
// Whatever goes wrong comes out as a StoreFailure.
import { refusalText } from "./envelope";
import { StoreFailure, statusFailure, storeFailureOf } from "./failure";
import { platform } from "./platform";
import type { ApiResponse } from "./host";

export interface RequestOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string | null;
  /** Sending it twice changes nothing at the store: it may go over a kept connection, as a GET does. */
  repeatable?: boolean;
}

/** The message of a refused answer: `message`, else `error`, else "HTTP {status}". */
export function errorMessage(body: unknown, status: number): string {
  return refusalText(body, `HTTP ${status}`);
}

/** The body parsed; a body that is not JSON is unreadable, whatever the status. */
export function parseBody(answer: ApiResponse): unknown {
  try {
    return answer.body === "" ? null : (JSON.parse(answer.body) as unknown);
  } catch (failure) {
    throw new StoreFailure("unreadable", failure instanceof Error ? failure.message : "", answer.status);
  }
}

/** The parsed body of an exchange; a status outside 200–299 fails with its kind and the store's text. */
export function readExchange(answer: ApiResponse): unknown {
  const parsed = parseBody(answer);
  if (answer.status < 200 || answer.status >= 300) throw statusFailure(answer.status, errorMessage(parsed, answer.status));
  return parsed;
}

/** The exchange itself; its own failure (no connection, time-out…) is a StoreFailure. */
export async function exchange<T>(send: () => Promise<T>): Promise<T> {
  try {
    return await send();
  } catch (failure) {
    throw storeFailureOf(failure);
  }
}

export async function sendJsonRequest(url: string, options: RequestOptions = {}): Promise<unknown> {
  const request = {
    url,
    method: options.method ?? "GET",
    headers: options.headers ?? {},
    body: options.body ?? null,
    ...(options.repeatable === true ? { repeatable: true } : {}),
  };
  return readExchange(await exchange(() => platform().request(request)));
}

// Raw JSON requests to the store server, through the platform's exchange.
import { platform } from "./platform";
import type { ApiResponse } from "./host";
import { isRecord } from "./wire";

/** A store-server answer with a status outside 200–299. */
export class ApiError extends Error {
  readonly status: number;
  constructor(status: number, message: string) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

export interface RequestOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string | null;
}

/** The message of a refused answer: `message`, else `error`, else "HTTP {status}". */
export function errorMessage(body: unknown, status: number): string {
  if (isRecord(body)) {
    for (const key of ["message", "error"]) {
      const value = body[key];
      if (typeof value === "string" && value !== "") return value;
    }
  }
  return `HTTP ${status}`;
}

/** The parsed body of an exchange; a status outside 200–299 raises an ApiError. A body that is not JSON fails, whatever the status. */
export function readAnswer(answer: ApiResponse): unknown {
  const parsed: unknown = answer.body === "" ? null : (JSON.parse(answer.body) as unknown);
  if (answer.status < 200 || answer.status >= 300) throw new ApiError(answer.status, errorMessage(parsed, answer.status));
  return parsed;
}

export async function sendJsonRequest(url: string, options: RequestOptions = {}): Promise<unknown> {
  const request = { url, method: options.method ?? "GET", headers: options.headers ?? {}, body: options.body ?? null };
  return readAnswer(await platform().request(request));
}

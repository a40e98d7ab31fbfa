// Raw JSON requests: through the host's api_request inside the app, through
// fetch in a plain browser during development.
import { invoke, isInsideHost } from "./host";
import { isRecord } from "./storage";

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

export async function sendJsonRequest(url: string, options: RequestOptions = {}): Promise<unknown> {
  const method = options.method ?? "GET";
  const headers = options.headers ?? {};
  const body = options.body ?? null;
  if (isInsideHost()) {
    const answer = await invoke("api_request", { request: { url, method, headers, body } });
    // A body that is not JSON fails, whatever the status.
    const parsed: unknown = answer.body === "" ? null : (JSON.parse(answer.body) as unknown);
    if (answer.status < 200 || answer.status >= 300) throw new ApiError(answer.status, errorMessage(parsed, answer.status));
    return parsed;
  }
  const init: RequestInit = { method, headers };
  if (body !== null) init.body = body;
  const response = await fetch(url, init);
  const raw = await response.text();
  let parsed: unknown = null;
  if (raw !== "") {
    try {
      parsed = JSON.parse(raw) as unknown;
    } catch {
      parsed = null;
    }
  }
  if (response.status < 200 || response.status >= 300) throw new ApiError(response.status, errorMessage(parsed, response.status));
  return parsed;
}

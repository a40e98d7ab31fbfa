// The one reader of store answers that came with a 2xx status. Endpoints
// differ in what says "done" ({success: true}, {status: "success"}, or only
// the absence of a refusal) and in which member carries a refusal's text
// first; both are the reading's parameters, so every endpoint tells a
// refusal, its text and an unreadable answer the same way.
import { StoreFailure } from "./failure";
import { isRecord, text } from "./wire";

export interface Reading {
  /**
   * What a 2xx answer must be to be taken: a record saying `success: true`
   * ("success", the default) or `status: "success"` ("status"); any record
   * that does not refuse ("record"); any answer that does not refuse ("any").
   */
  accept?: "success" | "status" | "record" | "any";
  /** Whether `status: "error"` refuses too (`success: false` always does; with accept "status" so does this). */
  statusRefuses?: boolean;
  /** The members a refusal's text is read from, first non-empty wins. */
  textFrom?: readonly string[];
  /** The text when the answer carries none; "" leaves it to the caller. */
  fallback?: string;
}

export const messageFirst = ["message", "error"] as const;
/** The counter's sale and hold name their refusal in `error` first. */
export const errorFirst = ["error", "message"] as const;

/** A refusal's text: the first non-empty member of `from`, else the fallback. */
export function refusalText(answer: unknown, fallback: string, from: readonly string[] = messageFirst): string {
  if (isRecord(answer)) {
    for (const key of from) {
      if (text(answer[key]) !== "") return text(answer[key]);
    }
  }
  return fallback;
}

function refuses(answer: unknown, reading: Reading): boolean {
  if (!isRecord(answer)) return false;
  const byStatus = reading.statusRefuses === true || reading.accept === "status";
  return answer.success === false || (byStatus && answer.status === "error");
}

function taken(answer: unknown, accept: NonNullable<Reading["accept"]>): boolean {
  switch (accept) {
    case "success":
      return isRecord(answer) && answer.success === true;
    case "status":
      return isRecord(answer) && answer.status === "success";
    case "record":
      return isRecord(answer);
    case "any":
      return true;
  }
}

/** The failure of an answer that came but says neither yes nor no, or is not of the shape asked for. */
export function unreadable(answer: unknown, reading: Reading = {}): StoreFailure {
  return new StoreFailure("unreadable", refusalText(answer, reading.fallback ?? "", reading.textFrom), 200);
}

/** The failure of an answer that says no in its own words. */
export function refusal(answer: unknown, reading: Reading = {}): StoreFailure {
  return new StoreFailure("refused", refusalText(answer, reading.fallback ?? "", reading.textFrom), 200);
}

/**
 * A 2xx answer (its failures say status 200) as its record (an answer taken under "any" that is not a
 * record reads as an empty one); a refusal or an answer the reading does not
 * take throws a StoreFailure, "refused" or "unreadable", with its text.
 */
export function readAnswer(answer: unknown, reading: Reading = {}): Record<string, unknown> {
  if (refuses(answer, reading)) throw refusal(answer, reading);
  if (!taken(answer, reading.accept ?? "success")) throw unreadable(answer, reading);
  return isRecord(answer) ? answer : {};
}

/** A 2xx answer as its record when the reading takes it, else null: for answers whose absence is itself an answer (none offered, not healthy). */
export function readOptional(answer: unknown, reading: Reading = {}): Record<string, unknown> | null {
  return !refuses(answer, reading) && taken(answer, reading.accept ?? "success") && isRecord(answer) ? answer : null;
}

/** The records of an answer that is a list (anything else in it left out); none when it is no list. */
export function recordsOf(answer: unknown): Record<string, unknown>[] {
  return Array.isArray(answer) ? answer.filter(isRecord) : [];
}

/** The `data` record of a taken answer, else the answer itself. */
export function dataOf(answer: Record<string, unknown>): Record<string, unknown> {
  return isRecord(answer.data) ? answer.data : answer;
}

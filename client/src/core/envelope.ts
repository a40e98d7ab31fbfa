// The envelope most store answers come in: {success, message | error, data}.
// One reader, so that every endpoint tells a refusal and its text the same way.
import { isRecord, text } from "./wire";

export type Envelope = { ok: true; data: Record<string, unknown> } | { ok: false; message: string };

/** The refusal's text: `message`, else `error`, else the fallback. */
export function refusalText(answer: unknown, fallback: string): string {
  if (isRecord(answer)) {
    for (const key of ["message", "error"]) {
      if (text(answer[key]) !== "") return text(answer[key]);
    }
  }
  return fallback;
}

/**
 * Reads an answer that must say `success: true`. `data` is the answer's
 * `data` record, or the answer itself when it has none.
 */
export function readEnvelope(answer: unknown, fallback: string): Envelope {
  if (!isRecord(answer) || answer.success !== true) return { ok: false, message: refusalText(answer, fallback) };
  return { ok: true, data: isRecord(answer.data) ? answer.data : answer };
}

/** Whether an answer was refused (`success: false` or `status: "error"`), and with what text; null when it was not. */
export function refusalOf(answer: unknown, fallback: string): string | null {
  if (!isRecord(answer) || (answer.success !== false && answer.status !== "error")) return null;
  return refusalText(answer, fallback);
}

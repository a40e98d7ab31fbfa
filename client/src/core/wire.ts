// Reading values off the wire: answers of the store server and rows of the
// local store arrive as unknown JSON; these take what they need without throwing.

/** Parses JSON text; undefined when it is not JSON. */
export function parseJson(text: string | null | undefined): unknown {
  if (text === null || text === undefined) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A member as text: strings as they are, numbers in decimal, else "". */
export function text(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  if (typeof value === "bigint") return value.toString();
  return "";
}

/** A member as a number: numbers and numeric texts; else 0. */
export function num(value: unknown): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  if (typeof value === "string" && value.trim() !== "") {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

/** A nested member by a slash path ("sales/cash/paid"); undefined when any step is missing. */
export function memberAt(record: unknown, path: string): unknown {
  let value = record;
  for (const key of path.split("/")) value = isRecord(value) ? value[key] : undefined;
  return value;
}

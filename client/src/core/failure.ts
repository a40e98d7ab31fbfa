// The text of a failure, whoever raised it: the host rejects with its plain
// text, the client raises Errors (ApiError included).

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

// The envelope reader against its rule, over any JSON a store could answer.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { dataOf, readAnswer, type Reading } from "./envelope";
import { StoreFailure } from "./failure";

const plainRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// Answers shaped like the store's, with every member also free to be any JSON.
const member = fc.oneof(fc.jsonValue(), fc.string(), fc.constantFrom(true, false, "", "error", "success", 0, 1));
const answer = fc.oneof(
  fc.jsonValue(),
  fc.record(
    {
      success: member,
      status: member,
      message: member,
      error: member,
      data: fc.oneof(member, fc.dictionary(fc.string(), fc.jsonValue())),
    },
    { requiredKeys: [] },
  ),
  // Parsed from text, as they arrive: "__proto__" becomes an own member.
  fc.jsonValue().map((v) => JSON.parse(`{"__proto__":${JSON.stringify({ success: true })},"v":${JSON.stringify(v)}}`) as unknown),
);
const fallback = fc.string({ minLength: 1 });

// The text a refusal shows: the first of message and error that is a non-empty string or a finite number.
function shownText(a: unknown): string | undefined {
  if (!plainRecord(a)) return undefined;
  for (const key of ["message", "error"]) {
    const v = a[key];
    if (typeof v === "string" && v !== "") return v;
    if (typeof v === "number" && Number.isFinite(v)) return String(v);
  }
  return undefined;
}

/** The reader's result: ok with the taken answer's data, or the failure. */
function read(a: unknown, reading: Reading): { ok: true; data: unknown } | { ok: false; failure: StoreFailure } {
  try {
    return { ok: true, data: dataOf(readAnswer(a, reading)) };
  } catch (failure) {
    if (!(failure instanceof StoreFailure)) throw failure;
    return { ok: false, failure };
  }
}

describe("answer reader (properties)", () => {
  it("accepts exactly the records that say success: true; data is their data record, else the answer", () => {
    fc.assert(
      fc.property(answer, fallback, (a, fb) => {
        const result = read(a, { fallback: fb });
        const accepted = plainRecord(a) && a.success === true;
        expect(result.ok).toBe(accepted);
        if (result.ok && plainRecord(a)) expect(result.data).toBe(plainRecord(a.data) ? a.data : a);
        if (!result.ok) {
          expect(result.failure.message).toBe(shownText(a) ?? fb);
          expect(result.failure.kind).toBe(plainRecord(a) && a.success === false ? "refused" : "unreadable");
        }
      }),
    );
  });

  it("a refusal is an explicit success: false or status: error, and always has a text to show", () => {
    fc.assert(
      fc.property(answer, fallback, (a, fb) => {
        const refused = plainRecord(a) && (a.success === false || a.status === "error");
        const result = read(a, { accept: "any", statusRefuses: true, fallback: fb });
        expect(!result.ok).toBe(refused);
        if (!result.ok) {
          expect(result.failure.kind).toBe("refused");
          expect(result.failure.message).toBe(shownText(a) ?? fb);
          expect(result.failure.message).not.toBe("");
        }
      }),
    );
  });
});

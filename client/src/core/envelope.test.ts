import { describe, expect, it } from "vitest";
import { dataOf, errorFirst, readAnswer, readOptional, type Reading } from "./envelope";
import { StoreFailure } from "./failure";

/** What the reader makes of an answer: the taken record, or the failure's kind and text. */
function read(answer: unknown, reading: Reading = { fallback: "Gagal." }) {
  try {
    return { taken: dataOf(readAnswer(answer, reading)) };
  } catch (failure) {
    expect(failure).toBeInstanceOf(StoreFailure);
    const { kind, message, status } = failure as StoreFailure;
    return { kind, message, status };
  }
}

describe("answer reader", () => {
  it.each([
    ["accepted with data", { success: true, data: { id: 1 } }, { taken: { id: 1 } }],
    ["accepted without data", { success: true, id: 2 }, { taken: { success: true, id: 2 } }],
    ["refused with a message", { success: false, message: "Stok habis", error: "x" }, { kind: "refused", message: "Stok habis" }],
    ["refused with only an error", { success: false, error: "Ditolak" }, { kind: "refused", message: "Ditolak" }],
    ["not saying success", { data: {} }, { kind: "unreadable", message: "Gagal." }],
    ["not a record", "<html>", { kind: "unreadable", message: "Gagal." }],
  ])("%s", (_name, answer, expected) => {
    expect(read(answer)).toMatchObject(expected);
  });

  it("tells an explicit refusal from an answer that merely lacks success", () => {
    const anyButRefusal: Reading = { accept: "any", statusRefuses: true, fallback: "Gagal." };
    expect(read({ status: "error" }, anyButRefusal)).toMatchObject({ kind: "refused", message: "Gagal." });
    expect(read({ success: false, message: "Tidak boleh" }, anyButRefusal)).toMatchObject({ message: "Tidak boleh" });
    expect(read({ status: "success" }, anyButRefusal)).toEqual({ taken: { status: "success" } });
    expect(read(null, anyButRefusal)).toEqual({ taken: {} });
  });

  it.each<[string, Reading, unknown, object]>([
    [
      "the sale's order reads error first",
      { textFrom: errorFirst },
      { success: false, message: "m", error: "e" },
      { message: "e" },
    ],
    ["one member only", { textFrom: ["message"], fallback: "F" }, { success: false, error: "e" }, { message: "F" }],
    ["no fallback leaves the text to the caller", {}, { success: false }, { kind: "refused", message: "" }],
    ["status: error refuses where status says done", { accept: "status" }, { status: "error" }, { kind: "refused" }],
    ["status: error alone does not refuse a sale", {}, { status: "error", success: "yes" }, { kind: "unreadable" }],
    ["a register write takes any record that does not refuse", { accept: "record" }, { data: 1 }, { taken: { data: 1 } }],
    ["but not an answer that is no record", { accept: "record" }, [], { kind: "unreadable" }],
    ["success: false refuses whatever is accepted", { accept: "any" }, { success: false }, { kind: "refused" }],
  ])("%s", (_name, reading, answer, expected) => {
    expect(read(answer, reading)).toMatchObject(expected);
  });

  it("says status 200 of a 2xx answer it fails, and reads an optional answer without failing", () => {
    expect(() => readAnswer({ success: false })).toThrow(expect.objectContaining({ kind: "refused", status: 200 }) as Error);
    expect(readOptional({ status: "success" }, { accept: "status" })).toEqual({ status: "success" });
    expect(readOptional({ status: "error" }, { accept: "status" })).toBeNull();
    expect(readOptional({ success: true, data: 3 })).toEqual({ success: true, data: 3 });
    expect(readOptional("x")).toBeNull();
  });
});

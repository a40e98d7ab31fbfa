import { describe, expect, it } from "vitest";
import { readEnvelope, refusalOf } from "./envelope";

describe("answer envelope", () => {
  it.each([
    ["accepted with data", { success: true, data: { id: 1 } }, { ok: true, data: { id: 1 } }],
    ["accepted without data", { success: true, id: 2 }, { ok: true, data: { success: true, id: 2 } }],
    ["refused with a message", { success: false, message: "Stok habis", error: "x" }, { ok: false, message: "Stok habis" }],
    ["refused with only an error", { success: false, error: "Ditolak" }, { ok: false, message: "Ditolak" }],
    ["not saying success", { data: {} }, { ok: false, message: "Gagal." }],
    ["not a record", "<html>", { ok: false, message: "Gagal." }],
  ])("%s", (_name, answer, expected) => {
    expect(readEnvelope(answer, "Gagal.")).toEqual(expected);
  });

  it("tells an explicit refusal from an answer that merely lacks success", () => {
    expect(refusalOf({ status: "error" }, "Gagal.")).toBe("Gagal.");
    expect(refusalOf({ success: false, message: "Tidak boleh" }, "Gagal.")).toBe("Tidak boleh");
    expect(refusalOf({ status: "success" }, "Gagal.")).toBeNull();
  });
});

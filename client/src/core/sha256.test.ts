import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { sha256Hex } from "./sha256";

describe("sha256Hex", () => {
  it("matches the standard digest across block edges and multi-byte text", () => {
    const inputs = ["", "abc", "é€😀 Rp 1.000", "x".repeat(200_000)];
    // The padding needs a second block from 56 bytes on; 64 fills one exactly.
    for (const n of [55, 56, 57, 63, 64, 65, 119, 120, 128]) inputs.push("a".repeat(n));
    for (const input of inputs)
      expect(sha256Hex(input), `length ${input.length}`).toBe(createHash("sha256").update(input, "utf8").digest("hex"));
  });
});

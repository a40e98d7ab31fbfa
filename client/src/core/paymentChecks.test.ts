import { describe, expect, it } from "vitest";
import { bankNeedsMutationCheck, needsProofFor, proofFileProblem, proofLimitBytes } from "./paymentChecks";
import type { BankMutationSettings } from "./types";

describe("payment checks", () => {
  const on: BankMutationSettings = { enabled: true, banks: ["TRANSFER BCA", "qris"] };
  it.each<[string, BankMutationSettings | undefined, string, boolean]>([
    ["a listed bank", on, "TRANSFER BCA", true],
    ["case ignored both ways", on, "QRIS", true],
    ["a bank not listed", on, "TRANSFER BRI", false],
    ["checks turned off", { ...on, enabled: false }, "TRANSFER BCA", false],
    ["enabled only when exactly true", { enabled: "1" as unknown as boolean, banks: ["QRIS"] }, "QRIS", false],
    ["no settings", undefined, "QRIS", false],
    ["no banks", { enabled: true }, "QRIS", false],
  ])("mutation check for %s", (_name, settings, method, needed) => {
    expect(bankNeedsMutationCheck(settings, method)).toBe(needed);
  });

  it.each([
    ["CASH", false],
    ["cash", false],
    ["TRANSFER BCA", true],
    ["", true],
  ])("a proof for %j: %s", (method, needed) => {
    expect(needsProofFor(method)).toBe(needed);
  });

  it.each<[string, { size: number; type: string }, ReturnType<typeof proofFileProblem>]>([
    ["a picture at the limit", { size: proofLimitBytes, type: "image/jpeg" }, null],
    ["a picture one byte over", { size: proofLimitBytes + 1, type: "image/png" }, "too-large"],
    ["too large and no picture: the size is told first", { size: proofLimitBytes + 1, type: "application/pdf" }, "too-large"],
    ["no picture", { size: 10, type: "application/pdf" }, "not-image"],
    ["no type at all", { size: 10, type: "" }, "not-image"],
  ])("%s", (_name, file, problem) => {
    expect(proofFileProblem(file)).toBe(problem);
  });
});

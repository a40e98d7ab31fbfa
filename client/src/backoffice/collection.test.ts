import { describe, expect, it } from "vitest";
import { isSettled, methodLabels, paymentProblem, recomputeAllocations, type PaymentEntry } from "./collection";

describe("sales history rules", () => {
  it.each([
    [{ balance: 0, payment_status: "due" }, true],
    [{ balance: 5000, payment_status: "PAID" }, true],
    [{ grand_total: 10000, paid: 4000 }, false],
    [{ grand_total: 10000, paid: 10000 }, true],
  ])("settled %j → %s", (row, settled) => expect(isSettled(row)).toBe(settled));

  it("joins method labels, case ignored, unknown codes kept, empty ones dropped", () => {
    const options = [
      { value: "CASH", label: "Tunai" },
      { value: "TRANSFER BCA", label: "Transfer BCA" },
    ];
    expect(methodLabels("cash, transfer bca,,QRIS ", options)).toBe("Tunai, Transfer BCA, QRIS");
    expect(methodLabels("", options)).toBe("");
  });

  it("spreads 150,000 over open sales of 100,000 and 80,000 as 100,000 and 50,000", () => {
    const allocations = recomputeAllocations(
      [
        { id: 1, reference_no: "S1", balance: 100000 },
        { id: 2, balance: 80000 },
        { id: 3, reference_no: "S3", balance: -5 },
      ],
      150000,
    );
    expect(allocations.map((a) => [a.reference_no, a.balance, a.amount, a.selected])).toEqual([
      ["S1", 100000, 100000, true],
      ["#2", 80000, 50000, true],
      ["S3", 0, 0, false],
    ]);
  });
});

describe("saving a collected payment: checks in order", () => {
  const bankForm = { bank_mutation: { enabled: true, banks: ["transfer bca"] } };
  const entry = (change: Partial<PaymentEntry> = {}): PaymentEntry => ({
    amount: "50000",
    method: "cash",
    reference: "",
    note: "",
    attachment: null,
    allocations: [],
    mutation: { senderName: "", date: "2026-12-15", token: "", bypass: false, bypassReason: "", checking: false, message: "" },
    ...change,
  });
  const proof = { name: "a.png", mime: "image/png", dataBase64: "" };
  const mutation = (change: Partial<PaymentEntry["mutation"]>) => ({ ...entry().mutation, ...change });
  it.each<[string, string, PaymentEntry, string | null]>([
    ["no amount", "9", entry({ amount: "" }), "Nominal pembayaran harus lebih dari nol."],
    ["no sale", "", entry(), "Nominal pembayaran harus lebih dari nol."],
    ["bank unverified", "9", entry({ method: "TRANSFER BCA", attachment: proof }), "Mutasi bank wajib diverifikasi."],
    [
      "bank bypass without reason",
      "9",
      entry({ method: "TRANSFER BCA", mutation: mutation({ bypass: true }) }),
      "Alasan melewati cek mutasi wajib diisi.",
    ],
    ["transfer without proof", "9", entry({ method: "QRIS" }), "Bukti pembayaran wajib dilampirkan."],
    ["over-payment on one sale", "9", entry({ amount: "150000" }), "Pilih minimal dua nota untuk membagi kelebihan pembayaran."],
    ["cash within the balance", "9", entry(), null],
  ])("%s", (_name, saleId, e, problem) => {
    const outcome = paymentProblem(saleId, 100000, e, bankForm);
    expect("problem" in outcome ? outcome.problem : null).toBe(problem);
  });

  it("an over-payment sends the chosen allocations when they add up to the amount", () => {
    const allocations = recomputeAllocations(
      [
        { id: 1, balance: 100000 },
        { id: 2, balance: 80000 },
      ],
      150000,
    );
    expect(paymentProblem("1", 100000, entry({ amount: "150000", allocations }), null)).toEqual({
      allocations: [
        { sale_id: 1, amount: 100000 },
        { sale_id: 2, amount: 50000 },
      ],
    });
    const short = allocations.map((a, i) => (i === 1 ? { ...a, amount: 40000 } : a));
    expect(paymentProblem("1", 100000, entry({ amount: "150000", allocations: short }), null)).toEqual({
      problem: "Total alokasi nota harus sama dengan jumlah pembayaran.",
    });
  });
});

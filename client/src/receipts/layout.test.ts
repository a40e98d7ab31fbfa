import { readFileSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import {
  cleanText,
  receiptFromPrintData,
  saleReceiptLayout,
  sentenceLines,
  summaryLayout,
  summaryText,
  wrapColumns,
} from "./layout";

const printData = (change: Record<string, unknown> = {}) => ({
  inv: {
    reference_no: "SALE/2026/12/0001",
    date: "15/12/2026 20:00",
    grand_total: 102500,
    total: 102500,
    paid: 110000,
    due_date: "",
  },
  rows: [{ id: 1, product_name: "Top Up E-Wallet", quantity: 0, unit_quantity: 100000, fee: 2500, admin: 0, subtotal: 102500 }],
  biller: { name: "Toko Sarivo", invoice_footer: "Terima kasih. Barang tidak dapat dikembalikan." },
  customer: { name: "Budi" },
  payments: [
    { paid_by: "CASH", pos_paid: 110000, amount: 102500, pos_balance: 7500, first_name: "Sinta", last_name: "" },
    { paid_by: "QRIS", pos_paid: 0, amount: 0 },
  ],
  points: { this_sale_points: 0, customer_award_points: 0 },
  ...change,
});

/** The receipt's visible text, one string. */
const shown = (html: string) => {
  const div = document.createElement("div");
  div.innerHTML = html;
  return div.textContent ?? "";
};

describe("receiptFromPrintData", () => {
  it("a top-up row prints its amount in Rp with the fee as price; a payment with pos_paid 0 prints its amount", () => {
    const receipt = receiptFromPrintData(
      printData({
        payments: [{ paid_by: "QRIS", pos_paid: 0, amount: 102500, reference_no: "R1", first_name: "Sinta", last_name: "W" }],
      }),
      null,
      "80",
    );
    expect(receipt.lines[0]).toMatchObject({ qty: 100000, unit: "Rp", salePrice: 2500, printSubtotal: 102500 });
    expect(receipt.header.payments[0]).toMatchObject({ method: "QRIS", amount: 102500, reference: "R1", receiver: "Sinta W" });
    expect(shown(saleReceiptLayout(receipt))).toContain("100000 Rp2.500102.500");
  });

  it.each([
    ["a free line", { net_unit_price: 0, unit_price: 12000 }, 0],
    ["a free line, as text", { net_unit_price: "0", unit_price: 12000 }, 0],
    ["a net price", { net_unit_price: 9000, unit_price: 12000 }, 9000],
    ["no net price", { unit_price: 12000 }, 12000],
    ["an empty net price", { net_unit_price: "", unit_price: 12000 }, 12000],
    ["no price at all", {}, 0],
  ])("%s prints its price as the server sent it", (_, prices, price) => {
    const row = { id: 1, product_name: "Bonus Gelas", quantity: 1, product_unit_code: "pcs", subtotal: 0, ...prices };
    const receipt = receiptFromPrintData(printData({ rows: [row] }), null, "58");
    expect(receipt.lines[0]?.salePrice).toBe(price);
    expect(shown(saleReceiptLayout(receipt))).toContain(`1 pcs${price === 0 ? "0" : price.toLocaleString("id-ID")}0`);
  });

  it("shop name: biller, else the site name, else Sarivo POS; markup only prints the default title", () => {
    const noBiller = receiptFromPrintData(printData({ biller: {} }), { settings: { site_name: "Toko Situs" } }, "58");
    expect(noBiller.header.shopName).toBe("Toko Situs");
    const markup = receiptFromPrintData(printData({ biller: { name: "<b></b>" } }), null, "58");
    expect(shown(saleReceiptLayout(markup)).startsWith("Sarivo POS")).toBe(true);
  });
});

describe("saleReceiptLayout", () => {
  it("paid above the grand total prints the change; unpaid payments are not printed", () => {
    const text = shown(saleReceiptLayout(receiptFromPrintData(printData(), null, "58")));
    expect(text).toContain("Kembalian7.500");
    expect(text).not.toContain("QRIS");
    expect(text).not.toContain("Kurang Bayar");
    expect(text).toContain("Pembayaran Diterima:Sinta");
  });

  it("paid below prints what is owed, the due date and the reminder", () => {
    const data = printData({
      inv: {
        reference_no: "S1",
        grand_total: 100000,
        total: 100000,
        paid: 40000,
        due_date: "2026-12-22",
        total_kurang_bayar: 250000,
      },
      payments: [{ paid_by: "CASH", pos_paid: 40000, pos_balance: -60000 }],
    });
    const text = shown(saleReceiptLayout(receiptFromPrintData(data, null, "58")));
    expect(text).toContain("Kurang Bayar60.000");
    expect(text).toContain("Total Kurang Bayar250.000");
    expect(text).toContain("Jatuh tempo:2026-12-22");
    expect(text).toContain("Saat Pembayaran Mintalah Update Struk");
  });

  it("footer: empty gives Terima kasih; two sentences give two lines", () => {
    expect(shown(saleReceiptLayout(receiptFromPrintData(printData({ biller: { name: "T" } }), null, "58")))).toContain(
      "Terima kasih",
    );
    expect(sentenceLines("Terima kasih.   Barang tidak   dapat dikembalikan.")).toBe(
      "Terima kasih.\nBarang tidak dapat dikembalikan.",
    );
  });

  it("prints order discount, taxes, shipping and the rounding either way before the grand total", () => {
    const inv = { reference_no: "S2", total: 164000, grand_total: 193000, paid: 193000 };
    const rows = { order_discount: 10000, product_tax: 1600, order_tax: 14400, shipping: 25000, rounding: -400 };
    const text = shown(saleReceiptLayout(receiptFromPrintData(printData({ inv: { ...inv, ...rows } }), null, "80")));
    expect(text).toMatch(/Diskon-10\.000Pajak Item1\.600Pajak14\.400Pengiriman25\.000Pembulatan-400GRAND TOTALRp 193\.000/);
    const none = shown(saleReceiptLayout(receiptFromPrintData(printData({ inv }), null, "80")));
    expect(none).not.toContain("Pembulatan");
  });

  it.each([
    [0, 0, false],
    [0, 120, true],
    [5, 0, true],
  ])("points %d / %d: block shown %s", (earned, total, shownBlock) => {
    const data = printData({ points: { this_sale_points: earned, customer_award_points: total } });
    const text = shown(saleReceiptLayout(receiptFromPrintData(data, null, "58")));
    expect(text.includes("Poin Didapat:")).toBe(shownBlock);
    if (shownBlock) expect(text).toContain(`Poin Didapat: ${earned}`);
  });

  it("escapes what it prints and sizes the page to the paper", () => {
    const data = printData({ customer: { name: `<i>"Ani" & Co</i>` } });
    const html = saleReceiptLayout(receiptFromPrintData(data, null, "76"));
    expect(html).toContain("&quot;Ani&quot; &amp; Co");
    expect(html).toContain("width:576px");
    expect(html).toContain("font-size:20px");
    expect(cleanText(" a <b>b</b>\n\n c ")).toBe("a b c");
  });
});

describe("the register summary", () => {
  const input = {
    summary: {
      register_open_time: "2026-12-15 07:00",
      opening_cash: 500000,
      expenses: 20000,
      sales: { cash: { paid: 300000 }, total: { paid: 450000 }, cc: { paid: 100000 }, cheque: { paid: 50000 } },
      cash_calc: { expected_total_cash: 780000 },
    },
    count: { cash: 770000, transfer: 50000, cc: 100000, note: "" },
    paper: "76",
  };
  it("text: 42-dash rules on 76 mm, padded labels, a negative difference, two empty lines at the end", () => {
    const lines = summaryText(input).split("\n");
    expect(lines[2]).toBe("-".repeat(42));
    expect(lines[3]).toBe("Buka       : 2026-12-15 07:00");
    expect(lines[6]).toBe("Non-tunai  : Rp 150.000");
    expect(lines[16]).toBe("Selisih    : Rp -10.000");
    expect(lines.slice(-3)).toEqual(["", "", ""]);
    expect(summaryText({ ...input, count: { ...input.count, note: "laci macet" } })).toContain("\nCatatan: laci macet\n");
  });

  it.each([
    ["58", 32],
    ["76", 42],
    ["80", 48],
  ])("text on %s mm: no line is longer than %d columns, and nothing of a long note is lost", (paper, columns) => {
    const note = `Laci kedua macet sejak siang ${"X".repeat(70)} uang receh dititipkan ke supervisor shift malam`;
    const text = summaryText({ ...input, paper, count: { ...input.count, note } });
    const lines = text.split("\n");
    expect(Math.max(...lines.map((l) => l.length))).toBeLessThanOrEqual(columns);
    expect(lines.join(" ").replace(/\s+/g, "")).toContain(`Catatan:${note.replace(/\s+/g, "")}`);
    expect(lines).toContain("-".repeat(columns));
  });

  it("picture: the difference in the heaviest weight when not 0", () => {
    const html = summaryLayout(input);
    expect(shown(html)).toContain("Selisih kasRp -10.000");
    expect(html).toMatch(/font-weight:900"><span style="min-width:0">Selisih kas<\/span><span style="font-weight:900;/);
    expect(summaryLayout({ ...input, count: { ...input.count, cash: 780000 } })).toMatch(
      /margin:3px 0"><span style="min-width:0">Selisih kas<\/span><span style="font-weight:700;/,
    );
  });
});

describe("wrapColumns", () => {
  it.each([
    ["fits as it is", "Kas fisik  : Rp 770.000", 32, ["Kas fisik  : Rp 770.000"]],
    ["at blanks", "Catatan: laci kedua macet sejak siang hari", 16, ["Catatan: laci", "kedua macet", "sejak siang hari"]],
    ["inside a word longer than a line", "SN: ABCDEFGHIJKLMNOPQRST", 8, ["SN:", "ABCDEFGH", "IJKLMNOP", "QRST"]],
    ["a word exactly two lines long", "ABCDEFGHIJKLMNOP", 8, ["ABCDEFGH", "IJKLMNOP"]],
    [
      "blanks inside a line kept",
      "Buka       : 2026-12-15 07:00 sampai 2026-12-15 22:00",
      32,
      ["Buka       : 2026-12-15 07:00", "sampai 2026-12-15 22:00"],
    ],
  ])("%s", (_, line, columns, lines) => {
    expect(wrapColumns(line, columns)).toEqual(lines);
  });
});

describe("the reviewed receipt pages", () => {
  // The pages the end-to-end golden test renders through the host; a change
  // here means the pictures must be looked at again (tests/golden/README.md).
  // The cases beside the reviewed sale are what once came out wider than the roll.
  const golden = resolve(__dirname, "../../../tests/golden");
  const read = (name: string) => readFileSync(resolve(golden, name), "utf8");
  const base = JSON.parse(read("receipt-print-data.json")) as Record<string, unknown>;
  const cases = JSON.parse(read("receipt-cases.json")) as Record<string, Record<string, unknown>>;
  const pages: [string, string, Record<string, unknown>][] = [
    ...["58", "76", "80"].map((paper): [string, string, Record<string, unknown>] => [`receipt-${paper}`, paper, base]),
    ...Object.entries(cases).flatMap(([name, change]) =>
      ["58", "80"].map((paper): [string, string, Record<string, unknown>] => [
        `receipt-${name}-${paper}`,
        paper,
        { ...base, ...change },
      ]),
    ),
  ];
  it.each(pages)("%s", (name, paper, data) => {
    const html = saleReceiptLayout(receiptFromPrintData(data, null, paper));
    if (process.env.SARIVO_UPDATE_GOLDEN === "1") writeFileSync(resolve(golden, `${name}.html`), html);
    expect(html).toBe(read(`${name}.html`));
  });
});

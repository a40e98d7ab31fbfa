// Receipt layout from any print data a store could send: it never throws,
// nothing on the page is wider than the paper, and every amount is shown in
// whole-rupiah grouping.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { paperOf, receiptFromPrintData, saleReceiptLayout, summaryLayout, summaryText } from "./layout";

const papers = fc.constantFrom("58", "76", "80");
// Amounts a till can hold (the store keeps up to 10^15 rupiah), as numbers or numeric texts.
const shopAmount = fc.oneof(
  fc.integer({ min: -1e9, max: 1e9 }),
  fc.double({ min: -1e15, max: 1e15, noNaN: true }),
  fc.integer({ min: 0, max: 1e9 }).map(String),
);
const words = fc.oneof(
  fc.string({ maxLength: 120 }),
  fc.string({ unit: fc.constantFrom("W", "m", "0", "-", "@", "<", "&", " ", ".", "\n"), maxLength: 200 }),
  fc.stringMatching(/^[A-Z]{40,90}$/),
);
const maybe = <T>(a: fc.Arbitrary<T>) => fc.oneof(a, fc.jsonValue(), fc.constant(undefined));
// An amount member that may also be missing or not a number at all.
const maybeAmount = fc.oneof(shopAmount, fc.constantFrom(undefined, null, true, "", "abc", "1e999", NaN), fc.object());

const row = fc.record(
  {
    product_name: maybe(words),
    quantity: maybeAmount,
    unit_quantity: maybeAmount,
    product_unit_code: maybe(words),
    net_unit_price: maybeAmount,
    unit_price: maybeAmount,
    fee: maybeAmount,
    admin: maybeAmount,
    subtotal: shopAmount,
    serial_no: maybe(words),
    expired_product: maybe(words),
    is_nominal_row: maybe(fc.constantFrom(true, 1, "1", false)),
  },
  { requiredKeys: ["subtotal"] },
);
const amounts = {
  grand_total: shopAmount,
  total: shopAmount,
  paid: shopAmount,
  product_discount: shopAmount,
  order_discount: shopAmount,
  product_tax: shopAmount,
  order_tax: shopAmount,
  shipping: shopAmount,
  rounding: shopAmount,
  total_kurang_bayar: shopAmount,
};
const printData = fc.record({
  inv: fc.record({ ...amounts, reference_no: maybe(words), date: maybe(words), due_date: maybe(words), note: maybe(words) }),
  rows: fc.array(row, { maxLength: 6 }),
  biller: fc.record({ name: maybe(words), invoice_footer: maybe(words) }, { requiredKeys: [] }),
  customer: fc.record({ name: maybe(words) }, { requiredKeys: [] }),
  payments: fc.array(
    fc.record(
      {
        paid_by: maybe(words),
        pos_paid: shopAmount,
        amount: shopAmount,
        pos_balance: shopAmount,
        reference_no: maybe(words),
        note: maybe(words),
        first_name: maybe(words),
        last_name: maybe(words),
      },
      { requiredKeys: ["pos_paid", "amount", "pos_balance"] },
    ),
    { maxLength: 3 },
  ),
  points: fc.record({ this_sale_points: shopAmount, customer_award_points: shopAmount }, { requiredKeys: [] }),
});
const summary = fc.record({
  register_open_time: maybe(words),
  register_close_time: maybe(words),
  opening_cash: shopAmount,
  expenses: shopAmount,
  purchase_cash_payments: shopAmount,
  sales: fc.dictionary(fc.constantFrom("cash", "cc", "cheque", "other", "total"), fc.record({ paid: shopAmount })),
  cash_calc: fc.record({ expected_total_cash: shopAmount }),
  returns: fc.record({ total: shopAmount }),
});
const count = fc.record({
  cash: shopAmount.map(Number),
  transfer: shopAmount.map(Number),
  cc: shopAmount.map(Number),
  note: words,
});

// Laying out through the DOM is slow: fewer runs, and time for them on a busy machine.
const domRuns = { numRuns: 60 };
const domTimeout = 60_000;

// ---- the rule for amounts: whole rupiah, "." between groups of three -------
const grouped = /^-?\d{1,3}(\.\d{3})*$/;

// ---- the rule for width: the narrowest the page can be laid out ------------
// A text's narrowest is its longest piece that may not break (the whole text
// under white-space:nowrap, a word otherwise, one character where words may
// break anywhere), at an upper bound of Arial's and Liberation Sans's
// advance widths (digits 0.556 em, "." and blanks 0.278 em, others at most 1 em).
const advance = (c: string) => (/\d/.test(c) ? 0.556 : /[.,: ]/.test(c) ? 0.278 : c === "-" ? 0.333 : 1);
const textWidth = (s: string, px: number) => Array.from(s).reduce((sum, c) => sum + advance(c), 0) * px;

interface Context {
  px: number;
  nowrap: boolean;
  anywhere: boolean;
}

function styleOf(el: Element): Record<string, string> {
  const out: Record<string, string> = {};
  for (const decl of (el.getAttribute("style") ?? "").split(";")) {
    const at = decl.indexOf(":");
    if (at > 0) out[decl.slice(0, at).trim()] = decl.slice(at + 1).trim();
  }
  return out;
}

function contextOf(el: Element, parent: Context): Context {
  const s = styleOf(el);
  let px = parent.px;
  const size = s["font-size"];
  if (size?.endsWith("em")) px *= Number.parseFloat(size);
  else if (size?.endsWith("px")) px = Number.parseFloat(size);
  const ws = s["white-space"];
  const nowrap = ws === undefined ? parent.nowrap : ws === "nowrap" || ws === "pre";
  const wrap = s["overflow-wrap"] ?? s["word-wrap"];
  const anywhere = wrap === undefined ? parent.anywhere : wrap === "anywhere" || wrap === "break-word";
  return { px, nowrap, anywhere };
}

function narrowest(node: Node, ctx: Context): number {
  if (node.nodeType === node.TEXT_NODE) {
    const text = (node.textContent ?? "").replace(/[ \t\n]+/g, " ").trim();
    if (text === "") return 0;
    if (ctx.nowrap) return textWidth(text, ctx.px);
    if (ctx.anywhere) return Math.max(...Array.from(text).map((c) => textWidth(c, ctx.px)));
    return Math.max(...text.split(" ").map((w) => textWidth(w, ctx.px)));
  }
  if (!(node instanceof Element)) return 0;
  const c = contextOf(node, ctx);
  const s = styleOf(node);
  const kids = Array.from(node.childNodes);
  const widths = kids.map((k) => narrowest(k, c));
  const gap = Number.parseFloat(s["column-gap"] ?? s.gap ?? "0") || 0;
  if (s.display === "grid") {
    // Track i takes its widest item, unless it may shrink to nothing (minmax(0, …)).
    const tracks = (s["grid-template-columns"] ?? "").match(/minmax\([^)]*\)|\S+/g) ?? [];
    const items = Array.from(node.children);
    let sum = gap * Math.max(0, tracks.length - 1);
    tracks.forEach((track, i) => {
      if (track.startsWith("minmax(0")) return;
      sum += Math.max(0, ...items.filter((_, at) => at % tracks.length === i).map((item) => narrowest(item, c)));
    });
    return sum;
  }
  if (s.display === "flex" && s["flex-wrap"] !== "wrap")
    return widths.reduce((a, b) => a + b, 0) + gap * Math.max(0, kids.length - 1);
  return Math.max(0, ...widths);
}

function pageOf(html: string): HTMLElement {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  const page = holder.firstElementChild;
  if (!(page instanceof HTMLElement)) throw new Error("no page");
  return page;
}

function fitsPaper(html: string, paper: string): { width: number; room: number } {
  const page = pageOf(html);
  const s = styleOf(page);
  const { width, font } = paperOf(paper);
  expect(s.width).toBe(`${width}px`);
  expect(s["box-sizing"]).toBe("border-box");
  const horizontal = Number.parseFloat((s.padding ?? "0").split(" ")[1] ?? s.padding ?? "0");
  const ctx = contextOf(page, { px: font, nowrap: false, anywhere: false });
  return { width: narrowest(page, { ...ctx }), room: width - 2 * horizontal };
}

describe("receipt layout from print data (properties)", () => {
  it(
    "never throws, whatever the print data and settings are",
    () => {
      fc.assert(
        fc.property(fc.oneof(fc.jsonValue(), printData), maybe(fc.jsonValue()), papers, (data, config, paper) => {
          const record =
            typeof data === "object" && data !== null && !Array.isArray(data) ? (data as Record<string, unknown>) : {};
          const conf =
            typeof config === "object" && config !== null && !Array.isArray(config) ? (config as Record<string, unknown>) : null;
          expect(typeof saleReceiptLayout(receiptFromPrintData(record, conf, paper), new Date(0))).toBe("string");
        }),
      );
    },
    domTimeout,
  );

  it(
    "nothing on the receipt is wider than the paper",
    () => {
      fc.assert(
        fc.property(printData, papers, (data, paper) => {
          const { width, room } = fitsPaper(saleReceiptLayout(receiptFromPrintData(data, null, paper), new Date(0)), paper);
          expect(width).toBeLessThanOrEqual(room);
        }),
        domRuns,
      );
    },
    domTimeout,
  );

  it(
    "every amount is shown whole, grouped in threes",
    () => {
      const amountLabels = new Set([
        "Total Diskon Item",
        "Diskon",
        "Pajak Item",
        "Pajak",
        "Pengiriman",
        "Pembulatan",
        "GRAND TOTAL",
        "Kembalian",
        "Kurang Bayar",
        "Total Kurang Bayar",
      ]);
      fc.assert(
        fc.property(printData, papers, (data, paper) => {
          const page = pageOf(saleReceiptLayout(receiptFromPrintData(data, null, paper), new Date(0)));
          const shown: string[] = [];
          for (const el of Array.from(page.querySelectorAll("div"))) {
            const s = styleOf(el);
            const cells = Array.from(el.children).map((c) => c.textContent ?? "");
            // An item's price and total.
            if (s.display === "grid" && cells[1] !== "Harga") shown.push(cells[1] ?? "", cells[2] ?? "");
            if (s.display === "flex" && amountLabels.has(cells[0] ?? ""))
              shown.push((cells[1] ?? "").replace(/^Rp /, "").replace(/^-(?=\d)/, ""));
            if (s.display === "flex" && (cells[0] ?? "").startsWith("Item: ")) {
              shown.push((cells[1] ?? "").replace(/^Total: /, ""), /\((.*)\)$/.exec(cells[0] ?? "")?.[1] ?? "");
            }
          }
          expect(shown.length).toBeGreaterThan(0);
          for (const value of shown) expect(value).toMatch(grouped);
        }),
        domRuns,
      );
    },
    domTimeout,
  );
});

describe("register summary layout (properties)", () => {
  it(
    "the page never throws and is never wider than the paper",
    () => {
      fc.assert(
        fc.property(summary, count, papers, (s, c, paper) => {
          const { width, room } = fitsPaper(summaryLayout({ summary: s, count: c, paper }), paper);
          expect(width).toBeLessThanOrEqual(room);
        }),
        domRuns,
      );
    },
    domTimeout,
  );

  it("the text form keeps every line within the paper's columns", () => {
    fc.assert(
      fc.property(summary, count, papers, (s, c, paper) => {
        const { columns } = paperOf(paper);
        for (const line of summaryText({ summary: s, count: c, paper }).split("\n")) {
          expect(Array.from(line).length).toBeLessThanOrEqual(columns);
        }
      }),
    );
  });
});

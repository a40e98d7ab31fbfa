// What the thermal roll shows: the sale receipt and the close-register
// summary as small styled pages (rendered to a picture at the printer's dot
// width), and the summary's plain-text form for the text printer.
import { isRecord, memberAt as at, num, text } from "../core/wire";
import { pendingReceiptText } from "../core/outbox";
import { readLocal, storageKeys } from "../core/webStorage";

export type PaperWidth = "58" | "76" | "80" | string;

export const paperKey = storageKeys.receiptPaper;
/** The chosen receipt printer's name. */
export const printerKey = storageKeys.printer;

export const paperOptions: { code: PaperWidth; label: string }[] = [
  { code: "58", label: "58 mm (32 karakter)" },
  { code: "76", label: "76 mm (42 karakter)" },
  { code: "80", label: "80 mm (48 karakter)" },
];

export function paperOf(code: PaperWidth): { columns: number; width: number; font: number } {
  if (code === "58") return { columns: 32, width: 384, font: 18 };
  if (code === "76") return { columns: 42, width: 576, font: 20 };
  if (code === "80") return { columns: 48, width: 640, font: 20 };
  return { columns: 32, width: 384, font: 20 };
}

export function storedPaper(): PaperWidth {
  return readLocal(paperKey) ?? "58";
}

const grouping = new Intl.NumberFormat("id-ID", { maximumFractionDigits: 0 });

/** Whole rupiah, id-ID grouping, "-" before a negative amount. */
export function amount(value: unknown): string {
  const n = Math.round(num(value)) || 0; // no "-0"
  return n < 0 ? `-${grouping.format(-n)}` : grouping.format(n);
}

/** Tags removed, blanks collapsed, trimmed. */
export function cleanText(value: unknown): string {
  return text(value)
    .replace(/<[^>]*>/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

/** Clean text with a line break after each full stop. */
export function sentenceLines(value: unknown): string {
  return cleanText(value).replace(/\.\s*/g, ".\n").trim();
}

export function escapeMarkup(value: string): string {
  return value.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c] ?? c);
}

export interface ReceiptLine {
  displayName: string;
  qty: number;
  unit: string;
  salePrice: number;
  discount: number;
  fee: number;
  admin: number;
  item_tax: number;
  printSubtotal: number;
  serialNo: string;
  expiredProduct: string;
}

export interface ReceiptPayment {
  method: string;
  amount: number;
  note: string;
  reference: string;
  receiver: string;
  balance: number;
}

export interface ReceiptHeader {
  shopName: string;
  reference: string;
  date: string;
  customer: string;
  payments: ReceiptPayment[];
  dueDate: string | null;
  note: string;
  footer: string;
  totalDebt: number;
  earnedPoints: number;
  totalPoints: number;
  subtotal: number;
  paidTotal: number;
  productDiscount: number;
  orderDiscount: number;
  productTax: number;
  orderTax: number;
  shipping: number;
  /** The server's rounding of the grand total, either way. */
  rounding: number;
  /** A sale kept on this computer: its number is local until the store has it. */
  temporary?: boolean;
}

export interface SaleReceipt {
  lines: ReceiptLine[];
  grandTotal: number;
  paper: PaperWidth;
  header: ReceiptHeader;
}

const rec = (v: unknown): Record<string, unknown> => (isRecord(v) ? v : {});
const truthy = (v: unknown) => v === true || v === 1 || v === "1";
/** Whether the server sent a number at all: a free line's net price of 0 is a price. */
const given = (v: unknown) =>
  (typeof v === "number" && Number.isFinite(v)) || (typeof v === "string" && v.trim() !== "" && Number.isFinite(Number(v)));

export function receiptFromPrintData(
  data: Record<string, unknown>,
  config: Record<string, unknown> | null,
  paper: PaperWidth,
): SaleReceipt {
  const inv = rec(data.inv);
  const rows = Array.isArray(data.rows) ? data.rows.map(rec) : [];
  const lines = rows.map((row): ReceiptLine => {
    const nominal =
      truthy(row.is_nominal_row) || num(row.fee) + num(row.admin) > 0 || (num(row.quantity) <= 0 && num(row.unit_quantity) > 0);
    return {
      displayName: text(row.product_name) || "Produk",
      qty: nominal ? num(row.unit_quantity) : num(row.quantity),
      unit: nominal ? "Rp" : text(row.product_unit_code),
      salePrice: nominal
        ? num(row.fee) + num(row.admin)
        : given(row.net_unit_price)
          ? num(row.net_unit_price)
          : num(row.unit_price),
      discount: 0,
      fee: num(row.fee),
      admin: num(row.admin),
      item_tax: 0,
      printSubtotal: num(row.subtotal),
      serialNo: text(row.serial_no),
      expiredProduct: text(row.expired_product),
    };
  });
  const payments = (Array.isArray(data.payments) ? data.payments.map(rec) : []).map((p): ReceiptPayment => ({
    method: text(p.paid_by) || "Cash",
    amount: num(p.pos_paid) !== 0 ? num(p.pos_paid) : num(p.amount),
    note: text(p.note),
    reference: text(p.reference_no),
    receiver: [text(p.first_name), text(p.last_name)].filter((s) => s !== "").join(" "),
    balance: num(p.pos_balance),
  }));
  const points = rec(data.points);
  return {
    lines,
    grandTotal: num(inv.grand_total),
    paper,
    header: {
      shopName: text(rec(data.biller).name) || text(rec(config?.settings).site_name) || "Sarivo POS",
      reference: text(inv.reference_no) || "-",
      date: text(inv.date) || "-",
      customer: text(rec(data.customer).name),
      payments,
      dueDate: text(inv.due_date) || null,
      note: text(inv.note),
      footer: text(rec(data.biller).invoice_footer),
      totalDebt: num(inv.total_kurang_bayar),
      earnedPoints: num(points.this_sale_points),
      totalPoints: num(points.customer_award_points),
      subtotal: num(inv.total),
      paidTotal: num(inv.paid),
      productDiscount: num(inv.product_discount),
      orderDiscount: num(inv.order_discount),
      productTax: num(inv.product_tax),
      orderTax: num(inv.order_tax),
      shipping: num(inv.shipping),
      rounding: num(inv.rounding),
    },
  };
}

const e = (value: string) => escapeMarkup(value);
const separator = (space: number) => `<div style="border-top:2px dashed #000;margin:${space}px 0"></div>`;
// A value that does not fit beside its label moves under it, still at the
// right; one longer than the line wraps there.
const pair = (label: string, value: string, style = "", valueStyle = "font-weight:700") =>
  `<div style="display:flex;flex-wrap:wrap;justify-content:space-between;column-gap:12px;${style}"><span style="min-width:0">${label}</span><span style="${valueStyle};margin-left:auto;text-align:right;min-width:0">${value}</span></div>`;
// The item column gives way to the amounts, which never break.
const columns = "display:grid;grid-template-columns:minmax(0,1fr) 0.82fr 0.95fr;gap:6px";
const whole = "white-space:nowrap";

/** The sale receipt as a styled page `width` px wide. */
export function saleReceiptLayout(receipt: SaleReceipt, now: Date = new Date()): string {
  const { header: h, lines, grandTotal } = receipt;
  const paper = paperOf(receipt.paper);
  const printed = h.payments.filter((p) => p.amount > 0);
  const balance = grandTotal - h.paidTotal;
  const quantity = lines.reduce((sum, l) => sum + l.qty, 0);
  const date = cleanText(h.date) || new Intl.DateTimeFormat("id-ID", { dateStyle: "medium", timeStyle: "short" }).format(now);
  const out: string[] = [];
  out.push(
    `<div style="text-align:center;font-size:1.35em;font-weight:800;margin-bottom:5px">${e(cleanText(h.shopName) || "Sarivo POS")}</div>`,
  );
  if (h.temporary === true) {
    out.push(`<div style="text-align:center;font-size:1.1em;font-weight:900;letter-spacing:1px">NOTA SEMENTARA</div>`);
  }
  out.push(separator(7));
  out.push(
    `<div style="font-size:0.82em">${pair("No. Ref:", e(cleanText(h.reference) || "-"))}${pair("Tanggal:", e(date))}${
      h.customer !== "" ? pair("Customer:", e(cleanText(h.customer))) : ""
    }</div>`,
  );
  out.push(separator(7));
  out.push(
    `<div style="${columns};font-size:0.72em;font-weight:800"><span>Item / Qty</span><span>Harga</span><span style="text-align:right">Total</span></div>`,
  );
  lines.forEach((l, i) => {
    const trace = [l.expiredProduct && `Exp: ${l.expiredProduct}`, l.serialNo && `SN: ${l.serialNo}`].filter(Boolean).join(" • ");
    out.push(
      `<div style="padding:4px 0;border-bottom:1px dashed #888">` +
        `<div style="font-size:0.88em"><b>${i + 1}.</b> ${e(cleanText(l.displayName))}</div>` +
        (trace ? `<div style="font-size:0.67em">${e(trace)}</div>` : "") +
        `<div style="${columns};font-size:0.78em;margin-top:3px"><span>${e(`${l.qty} ${l.unit}`)}</span><span style="${whole}">${amount(
          l.salePrice - l.discount,
        )}</span><span style="text-align:right;font-weight:700;${whole}">${amount(l.printSubtotal)}</span></div>` +
        `</div>`,
    );
  });
  out.push(separator(7));
  const totals: string[] = [pair(`Item: ${lines.length} (${amount(quantity)})`, `Total: ${amount(h.subtotal)}`)];
  if (h.productDiscount > 0) totals.push(pair("Total Diskon Item", `-${amount(h.productDiscount)}`));
  if (h.orderDiscount > 0) totals.push(pair("Diskon", `-${amount(h.orderDiscount)}`));
  if (h.productTax > 0) totals.push(pair("Pajak Item", amount(h.productTax)));
  if (h.orderTax > 0) totals.push(pair("Pajak", amount(h.orderTax)));
  if (h.shipping > 0) totals.push(pair("Pengiriman", amount(h.shipping)));
  if (h.rounding !== 0) totals.push(pair("Pembulatan", amount(h.rounding)));
  totals.push(
    pair("GRAND TOTAL", `Rp ${amount(grandTotal)}`, "font-size:1.08em;font-weight:900;margin-top:5px", "font-weight:900"),
  );
  out.push(`<div style="font-size:0.88em">${totals.join("")}</div>`);
  if (printed.length > 0) {
    out.push(separator(7));
    for (const p of printed) {
      if (p.receiver !== "") out.push(pair("Pembayaran Diterima:", e(p.receiver), "font-size:0.72em"));
      out.push(pair(e(p.reference ? `${p.method} ${p.reference}` : p.method), amount(p.amount)));
      if (cleanText(p.note) !== "") out.push(`<div style="font-size:0.72em">Catatan pembayaran: ${e(cleanText(p.note))}</div>`);
      if (p.balance > 0) out.push(pair("Kembalian", amount(p.balance)));
      if (p.balance < 0) out.push(pair("Kurang Bayar", amount(-p.balance), "font-weight:700"));
    }
  }
  if (balance < 0) out.push(pair("Kembalian", amount(-balance)));
  if (balance > 0) out.push(pair("Kurang Bayar", amount(balance), "font-weight:700"));
  if (h.totalDebt > 0) out.push(pair("Total Kurang Bayar", amount(h.totalDebt), "font-weight:700"));
  if (balance > 0) {
    out.push(separator(7));
    if (h.dueDate) out.push(pair("Jatuh tempo:", e(h.dueDate), "font-size:0.72em"));
    out.push(`<div style="font-size:0.72em;font-weight:700;text-align:center">Saat Pembayaran Mintalah Update Struk</div>`);
  }
  if (h.note !== "") {
    out.push(separator(7));
    out.push(`<div style="font-size:0.72em;white-space:pre-line">${e(sentenceLines(h.note))}</div>`);
  }
  if (h.temporary === true) {
    out.push(separator(7));
    out.push(`<div style="font-size:0.76em;font-weight:700;text-align:center">${e(pendingReceiptText)}</div>`);
  }
  out.push(separator(7));
  out.push(
    `<div style="font-size:0.76em;text-align:center;white-space:pre-line">${e(sentenceLines(h.footer) || "Terima kasih")}</div>`,
  );
  if (h.earnedPoints !== 0 || h.totalPoints !== 0) {
    out.push(separator(7));
    out.push(
      pair(
        `<b>Poin Didapat:</b> ${amount(h.earnedPoints)}`,
        `<b>Total poin:</b> ${amount(h.totalPoints)}`,
        "font-size:0.72em",
        "font-weight:400",
      ),
    );
  }
  out.push(`<div style="height:28px"></div>`);
  return page(paper, "10px 12px", 1.22, out.join(""));
}

function page(paper: { width: number; font: number }, padding: string, lineHeight: number, body: string): string {
  return (
    // Every text wraps inside the roll; a word longer than the line breaks anywhere.
    `<div class="receipt" style="box-sizing:border-box;width:${paper.width}px;background:#fff;color:#000;` +
    `padding:${padding};font-family:Arial,'Liberation Sans',sans-serif;font-size:${paper.font}px;line-height:${lineHeight};` +
    `overflow-wrap:anywhere">` +
    `${body}</div>`
  );
}

/** What the cashier counted when closing. */
export interface RegisterCloseCount {
  cash: number;
  transfer: number;
  cc: number;
  note: string;
}

export interface SummaryInput {
  summary: Record<string, unknown>;
  count: RegisterCloseCount;
  paper: PaperWidth;
}

const nonCashGroups = ["cc", "cheque", "gift_card", "ppp", "stripe", "other", "authorize"];

function summaryFigures({ summary, count }: SummaryInput) {
  const nonCash = nonCashGroups.reduce((sum, g) => sum + num(at(summary, `sales/${g}/paid`)), 0);
  const expected = num(at(summary, "cash_calc/expected_total_cash"));
  return {
    opened: text(summary.register_open_time) || "-",
    closed: text(summary.register_close_time),
    opening: num(summary.opening_cash),
    cashSales: num(at(summary, "sales/cash/paid")),
    nonCash,
    totalSales: num(at(summary, "sales/total/paid")),
    expenses: num(summary.expenses),
    purchases: num(summary.purchase_cash_payments),
    returns: num(at(summary, "returns/total")),
    withdrawals: num(at(summary, "special_cash/tarik_tunai/qty")),
    expected,
    difference: count.cash - expected,
  };
}

/** The close-register summary as a styled page. */
export function summaryLayout(input: SummaryInput): string {
  const f = summaryFigures(input);
  const paper = paperOf(input.paper);
  const sep = separator(8);
  const row = (label: string, value: number, heaviest = false) =>
    pair(
      e(label),
      `Rp ${amount(value)}`,
      `font-size:0.85em;margin:3px 0${heaviest ? ";font-weight:900" : ""}`,
      heaviest ? "font-weight:900" : "font-weight:700",
    );
  const heading = (title: string) =>
    `<div style="font-size:0.72em;font-weight:900;text-transform:uppercase;margin:7px 0 4px">${title}</div>`;
  const out = [
    `<div style="text-align:center;font-size:1.25em;font-weight:900">Sarivo POS</div>`,
    `<div style="text-align:center;font-size:0.82em;font-weight:800;margin-bottom:2px">RINGKASAN TUTUP KASIR</div>`,
    sep,
    pair("Register dibuka", e(f.opened), "font-size:0.85em;margin:3px 0"),
    f.closed !== "" ? pair("Register ditutup", e(f.closed), "font-size:0.85em;margin:3px 0") : "",
    sep,
    heading("Ringkasan transaksi"),
    row("Modal awal", f.opening),
    row("Penjualan tunai", f.cashSales),
    row("Penjualan non-tunai", f.nonCash),
    row("Total penjualan", f.totalSales),
    sep,
    heading("Pengurang kas"),
    row("Pengeluaran tunai", f.expenses),
    row("Pembayaran pembelian", f.purchases),
    row("Retur pelanggan", f.returns),
    row("Tarik tunai", f.withdrawals),
    sep,
    heading("Rekonsiliasi"),
    pair("Kas menurut sistem", `Rp ${amount(f.expected)}`, "font-size:1em;font-weight:900;margin:3px 0", "font-weight:900"),
    row("Tunai fisik", input.count.cash),
    row("Transfer / non-tunai", input.count.transfer),
    row("Kartu / CC", input.count.cc),
    row("Selisih kas", f.difference, f.difference !== 0),
    input.count.note.trim() !== ""
      ? `${sep}<div style="font-size:0.75em"><b>Catatan:</b> ${e(cleanText(input.count.note))}</div>`
      : "",
    sep,
    `<div style="text-align:center;font-size:0.72em">Ringkasan kasir dicetak otomatis saat register ditutup</div>`,
    `<div style="height:28px"></div>`,
  ];
  return page(paper, "12px 14px", 1.25, out.join(""));
}

/** The close-register summary as plain text for a text printer. */
export function summaryText(input: SummaryInput): string {
  const f = summaryFigures(input);
  const rule = "-".repeat(paperOf(input.paper).columns);
  const line = (label: string, value: string) => `${label.padEnd(11)}: ${value}`;
  const money = (label: string, value: number) => line(label, `Rp ${amount(value)}`);
  const lines = [
    "Sarivo POS",
    "RINGKASAN TUTUP KASIR",
    rule,
    line("Buka", f.opened),
    money("Modal awal", f.opening),
    money("Tunai", f.cashSales),
    money("Non-tunai", f.nonCash),
    money("Pengeluaran", f.expenses),
    money("Pembelian", f.purchases),
    money("Retur", f.returns),
    money("Tarik tunai", f.withdrawals),
    rule,
    money("Kas sistem", f.expected),
    money("Kas fisik", input.count.cash),
    money("Transfer", input.count.transfer),
    money("Kartu/CC", input.count.cc),
    money("Selisih", f.difference),
    ...(input.count.note !== "" ? [`Catatan: ${input.count.note}`] : []),
    rule,
  ];
  const columns = paperOf(input.paper).columns;
  return `${lines.flatMap((l) => l.split("\n").flatMap((hard) => wrapColumns(hard, columns))).join("\n")}\n\n\n`;
}

/**
 * A text line cut into lines of at most `columns` characters: at blanks where
 * it can, inside a word only when the word alone is longer than a line.
 */
export function wrapColumns(line: string, columns: number): string[] {
  const chars = Array.from(line);
  if (chars.length <= columns) return [line];
  const out: string[] = [];
  let current: string[] = [];
  for (const word of line.split(" ")) {
    let rest = Array.from(word);
    if (current.length > 0 && current.length + 1 + rest.length <= columns) {
      current.push(" ", ...rest);
      continue;
    }
    if (current.length > 0) out.push(current.join(""));
    current = [];
    while (rest.length > columns) {
      out.push(rest.slice(0, columns).join(""));
      rest = rest.slice(columns);
    }
    current = rest;
  }
  if (current.length > 0) out.push(current.join(""));
  return out;
}

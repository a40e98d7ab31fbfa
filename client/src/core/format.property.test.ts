// The amount and date readers against their rules, over any value a store
// answer or a stored row could hold.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { amount } from "../receipts/layout";
import { dateTimeText, registerAmount } from "../backoffice/register";
import { formatDateTime, formatNumber, formatRupiah } from "./format";
import { num } from "./wire";

// Whole rupiah in id-ID grouping: 1 to 3 digits, then groups of 3 after dots.
const grouped = /^\d{1,3}(\.\d{3})*$/;
const valueOf = (digits: string) => Number(digits.replaceAll(".", ""));

const anyValue = fc.oneof(
  fc.double(),
  fc.integer(),
  fc.jsonValue(),
  fc.string(),
  fc.constantFrom(undefined, null, true, NaN, Infinity, -Infinity, -0, "-0", " 12 ", "1e3", "Rp 5.000", "12,5"),
);
// Amounts a shop could see: up to the store's 10^15 limit, fractions included.
const shopAmount = fc.oneof(fc.double({ min: -1e15, max: 1e15, noNaN: true }), fc.integer({ min: -1e9, max: 1e9 }));

/** What each amount formatter shows for `n`: its sign and its grouped digits. */
const shownBy =
  (format: (n: number) => string, pattern: RegExp) =>
  (n: number): { negative: boolean; digits: string } | null => {
    const m = pattern.exec(format(n));
    return m ? { negative: (m[1] ?? "") !== "", digits: m[2] ?? "" } : null;
  };
const formatters: [string, (n: number) => { negative: boolean; digits: string } | null][] = [
  ["formatRupiah", shownBy(formatRupiah, /^Rp(-?)([\d.]+)$/)],
  ["formatNumber", shownBy(formatNumber, /^(-?)([\d.]+)$/)],
  ["receipt amount", shownBy(amount, /^(-?)([\d.]+)$/)],
  ["register amount", shownBy(registerAmount, /^(- )?Rp([\d.]+)$/)],
];

describe("amount readers (properties)", () => {
  it("num reads any value as a finite number: numbers as they are, numeric texts as they spell, else 0", () => {
    fc.assert(
      fc.property(anyValue, (v) => {
        const n = num(v);
        expect(Number.isFinite(n)).toBe(true);
        if (typeof v === "number" && Number.isFinite(v)) expect(n).toBe(v);
        if (typeof v !== "number" && typeof v !== "string") expect(n).toBe(0);
      }),
    );
    fc.assert(
      fc.property(fc.double({ noNaN: true, noDefaultInfinity: true }), fc.constantFrom("", " ", "\t"), (x, pad) => {
        expect(Object.is(num(`${pad}${String(x)}${pad}`), x) || (x === 0 && num(String(x)) === 0)).toBe(true);
      }),
    );
  });

  it.each(formatters)("%s: grouped whole rupiah within half a rupiah of the amount, never -0", (_name, shown) => {
    fc.assert(
      fc.property(shopAmount, (x) => {
        const s = shown(x);
        expect(s).not.toBeNull();
        if (s === null) return;
        expect(s.digits).toMatch(grouped);
        const read = (s.negative ? -1 : 1) * valueOf(s.digits);
        expect(Math.abs(read - x)).toBeLessThanOrEqual(0.5);
        // Nothing that rounds to zero reads as negative.
        if (valueOf(s.digits) === 0) expect(s.negative).toBe(false);
      }),
      // Found here once: formatRupiah(-0) and formatRupiah(-0.4) showed "Rp-0".
      { examples: [[-0], [-0.4]] },
    );
  });

  it.each(formatters)("%s: any value at all still shows grouped digits", (_name, shown) => {
    fc.assert(
      fc.property(anyValue, (v) => {
        const s = shown(v as number);
        expect(s).not.toBeNull();
        expect(s?.digits).toMatch(grouped);
      }),
    );
  });
});

const months = ["Jan", "Feb", "Mar", "Apr", "Mei", "Jun", "Jul", "Agu", "Sep", "Okt", "Nov", "Des"];
const two = (n: number) => String(n).padStart(2, "0");
// A local date-time as the store writes it; day 28 at most so that every month has it.
const storeDate = fc.record({
  year: fc.integer({ min: 1971, max: 2200 }),
  month: fc.integer({ min: 1, max: 12 }),
  day: fc.integer({ min: 1, max: 28 }),
  hour: fc.integer({ min: 0, max: 23 }),
  minute: fc.integer({ min: 0, max: 59 }),
  second: fc.integer({ min: 0, max: 59 }),
});
// "15 Des 2026, 20.05": day, month, year, then the hour and minute.
const shownDate = /^\d{1,2} (Jan|Feb|Mar|Apr|Mei|Jun|Jul|Agu|Sep|Okt|Nov|Des) \d{4,}, \d{2}\.\d{2}$/;

const dateReaders: [string, (v: string) => string][] = [
  ["formatDateTime", formatDateTime],
  ["dateTimeText", dateTimeText],
];

describe("date readers (properties)", () => {
  it.each(dateReaders)("%s: a store date-time (space or T) shows its own day, month, year, hour and minute", (_name, read) => {
    fc.assert(
      fc.property(storeDate, fc.constantFrom(" ", "T"), (d, sep) => {
        const written = `${d.year}-${two(d.month)}-${two(d.day)}${sep}${two(d.hour)}:${two(d.minute)}:${two(d.second)}`;
        expect(read(written)).toBe(`${d.day} ${months[d.month - 1]} ${d.year}, ${two(d.hour)}.${two(d.minute)}`);
      }),
    );
  });

  it("formatDateTime: any text shows as a date or as itself, never as an invalid or invented date", () => {
    fc.assert(
      fc.property(fc.oneof(fc.string(), fc.string({ unit: fc.constantFrom(..."0123456789-:T .Z+") })), (t) => {
        const out = formatDateTime(t);
        expect(out === t || shownDate.test(out)).toBe(true);
        // A bare number is not a year: "900" stays "900".
        if (/^\s*\d+\s*$/.test(t)) expect(out).toBe(t);
      }),
      // Found here once: "900" and "0" were shown as 1 Jan 900 and 1 Jan 2000.
      { examples: [["900"], ["0"]] },
    );
  });
});

import { describe, expect, it } from "vitest";
import { inputTime, scanBurst, type ScanKey, type ScanTarget } from "./scanBurst";

interface Typed {
  /** The keys, one character each; "⇧" is a Shift keydown. */
  text: string;
  /** Milliseconds between keydowns. */
  gap: number;
  /** Milliseconds before the first key of the run, when not `gap`. */
  first?: number;
  target?: ScanTarget;
  /** Every key after the first is an auto-repeat (a held key). */
  held?: boolean;
}

const key = (k: string, at: number, target: ScanTarget = "search", extra: Partial<ScanKey> = {}): ScanKey => ({
  key: k === "⇧" ? "Shift" : k,
  at,
  repeat: false,
  ctrl: false,
  alt: false,
  meta: false,
  composing: false,
  target,
  ...extra,
});

/** Feeds the runs in order, then Enter `enterGap` ms after the last key; what the burst reads as scanned. */
function scanned(runs: Typed[], enterGap = 10, enter: Partial<ScanKey> = {}): (string | null)[] {
  const burst = scanBurst();
  let at = 1000;
  const out: (string | null)[] = [];
  let target: ScanTarget = "search";
  for (const run of runs) {
    target = run.target ?? "search";
    [...run.text].forEach((ch, i) => {
      at += i === 0 ? (run.first ?? run.gap) : run.gap;
      out.push(burst.feed(key(ch, at, target, { repeat: run.held === true && i > 0 })));
    });
  }
  out.push(burst.feed(key("Enter", at + enterGap, target, enter)));
  return out.filter((x) => x !== null);
}

const code = "8991000000072";

describe("scan bursts", () => {
  it.each<[string, Typed[], (string | null)[], number?, Partial<ScanKey>?]>([
    [
      "a burst over typed text is the burst alone",
      [
        { text: "gula", gap: 150 },
        { text: code, gap: 10, first: 2000 },
      ],
      [code],
    ],
    ["slow typing is typing", [{ text: code, gap: 120 }], []],
    ["a quick typist at 35 ms a key is typing", [{ text: code, gap: 35 }], []],
    ["a held key repeating every 30 ms is no scan", [{ text: "11111111", gap: 30, held: true }], []],
    ["a held key is no scan even when its repeats come quicker", [{ text: "11111111", gap: 20, held: true }], []],
    ["a burst with the focus on a button goes to the search", [{ text: code, gap: 10, target: "noField" }], [code]],
    ["a burst with a dialog open (or into another field) is no scan", [{ text: code, gap: 10, target: "elsewhere" }], []],
    [
      "a burst split by a slow key leaves three: no scan",
      [
        { text: "8991", gap: 10 },
        { text: "000", gap: 10, first: 200 },
      ],
      [],
    ],
    [
      "after a slow key, four quick ones are the scan",
      [
        { text: "899", gap: 10 },
        { text: "1000", gap: 10, first: 200 },
      ],
      ["1000"],
    ],
    [
      "a gap of exactly 30 ms breaks the burst",
      [
        { text: "8991", gap: 10 },
        { text: "000", gap: 10, first: 30 },
      ],
      [],
    ],
    ["three quick keys are too few", [{ text: "123", gap: 5 }], []],
    ["an Enter that comes late ends no scan", [{ text: code, gap: 10 }], [], 40],
    ["Ctrl+Enter ends no scan", [{ text: code, gap: 10 }], [], 10, { ctrl: true }],
    ["Shift for capital letters neither counts nor breaks", [{ text: "⇧AB⇧C123", gap: 5 }], ["ABC123"]],
  ])("%s", (_name, runs, expected, enterGap, enter) => {
    expect(scanned(runs, enterGap, enter)).toEqual(expected);
  });

  it("the first key after a slow one starts the burst; an Enter ends it", () => {
    const burst = scanBurst();
    const feed = (k: string, at: number) => burst.feed(key(k, at));
    ["g", "u", "l", "a"].forEach((k, i) => feed(k, i * 200));
    ["1", "2", "3", "4"].forEach((k, i) => feed(k, 1000 + i * 10));
    expect(feed("Enter", 1040)).toBe("1234");
    // A second Enter right after is the cashier's own.
    expect(feed("Enter", 1045)).toBeNull();
  });

  it("a key is timed by its own stamp, even one ahead of the page's clock; one without is timed at its dispatch", () => {
    expect(inputTime({ timeStamp: 1234.5 }, 2000)).toBe(1234.5);
    expect(inputTime({ timeStamp: 2086 }, 2000)).toBe(2086);
    expect(inputTime({ timeStamp: 0 }, 2000)).toBe(2000);
  });
});

// Golden receipt pictures: the reviewed pages of tests/golden are rendered by
// the real host at 384, 576 and 640 dots, sent as images to the ESC/POS
// emulator, and the raster it received is compared bit by bit with the
// reviewed reference. Set SARIVO_UPDATE_GOLDEN=1 to write new references
// (then look at the emulator's pictures in build/e2e-artifacts before committing).
import { after, before, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { bridgeCall, startApp } from "./webdriver.mjs";

const root = new URL("../..", import.meta.url).pathname;
const golden = join(root, "tests/golden");
const emulatorPrinter = "ESC/POS Emulator (127.0.0.1:9100)";
// Fonts and their hinting differ a little between fontconfig/freetype versions:
// a glyph edge moving by one dot changes a few hundred dots of a receipt. A real
// fault (a missing line, a wrong width, text reflowed) changes thousands.
const maxDifferingShare = 0.01;

/** The first GS v 0 raster of a job: width in dots, height, and the packed rows. */
export function rasterOf(job) {
  for (let i = 0; i + 8 <= job.length; i++) {
    if (job[i] === 0x1d && job[i + 1] === 0x76 && job[i + 2] === 0x30) {
      const bytesPerRow = job[i + 4] | (job[i + 5] << 8);
      const height = job[i + 6] | (job[i + 7] << 8);
      return { width: bytesPerRow * 8, height, bits: job.subarray(i + 8, i + 8 + bytesPerRow * height) };
    }
  }
  return null;
}

function differingDots(a, b) {
  const popcount = (x) => {
    let n = 0;
    for (let v = x; v; v &= v - 1) n++;
    return n;
  };
  let dark = 0;
  let differ = 0;
  for (let i = 0; i < a.bits.length; i++) {
    dark += popcount(a.bits[i]);
    differ += popcount(a.bits[i] ^ b.bits[i]);
  }
  return { dark, differ };
}

let app;
let home;
let jobsDir;
let emulator;
const finished = [];

before(async () => {
  home = mkdtempSync(join(tmpdir(), "sarivo-golden-"));
  jobsDir = join(home, "jobs");
  mkdirSync(jobsDir);
  emulator = spawn(`${root}build/bin/sarivo-escpos-emulator`, ["--port", "9100", "--out", jobsDir], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  await new Promise((resolve) => {
    createInterface({ input: emulator.stdout }).on("line", (line) => {
      if (line.startsWith("listening")) resolve();
      else if (line.startsWith("job-")) finished.push(line);
    });
  });
  app = await startApp({
    env: { XDG_CONFIG_HOME: join(home, "config"), XDG_DATA_HOME: join(home, "data"), XDG_CACHE_HOME: join(home, "cache") },
  });
  await app.setTimeouts({ script: 30000 });
});

after(async () => {
  await app?.quit();
  emulator?.kill();
  const kept = join(root, "build/e2e-artifacts/receipt-golden");
  mkdirSync(kept, { recursive: true });
  if (jobsDir && existsSync(jobsDir)) cpSync(jobsDir, kept, { recursive: true });
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

/** Width and height of a PNG, from its header. */
function pngSize(base64) {
  const png = Buffer.from(base64, "base64");
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

/** The leftmost and rightmost columns with a dark dot. */
function darkColumns({ width, height, bits }) {
  let left = width;
  let right = -1;
  const bytesPerRow = width / 8;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (bits[y * bytesPerRow + (x >> 3)] & (0x80 >> (x & 7))) {
        left = Math.min(left, x);
        right = Math.max(right, x);
      }
    }
  }
  return { left, right };
}

// The reviewed sale on every roll, and the receipts that once came out wider
// than the roll (long customer name, serials, product name, note; every totals row).
const pages = readdirSync(golden)
  .map((file) => /^receipt-(?:(.+)-)?(58|76|80)\.html$/.exec(file))
  .filter(Boolean)
  .map(([file, name, paper]) => ({ file, name: name ?? "sale", paper, width: { 58: 384, 76: 576, 80: 640 }[paper] }));

for (const { file, name, paper, width } of pages) {
  it(`the ${name} receipt on ${paper} mm prints as its reviewed ${width}-dot picture`, async () => {
    const html = readFileSync(join(golden, file), "utf8");
    const picture = await bridgeCall(app, "render_receipt_picture", { html, width });
    assert.equal(picture.ok, true, picture.error);
    assert.equal(pngSize(picture.value).width, width);
    const before = finished.length;
    const sent = await bridgeCall(app, "print_receipt_image", { printer: emulatorPrinter, dataBase64: picture.value });
    assert.equal(sent.ok, true, sent.error);
    for (let i = 0; finished.length === before && i < 100; i++) await new Promise((r) => setTimeout(r, 50));
    const name = readdirSync(jobsDir)
      .filter((f) => f.endsWith(".bin"))
      .sort()
      .at(-1);
    const got = rasterOf(readFileSync(join(jobsDir, name)));
    assert.ok(got, "no raster in the job");
    assert.equal(got.width, width);
    // Laid out inside the roll, not shrunk to fit it: the dashed rules run from
    // the 12-dot margin at the left to the one at the right.
    assert.deepEqual(darkColumns(got), { left: 12, right: width - 13 });
    const reference = join(golden, file.replace(/\.html$/, ".raster"));
    if (process.env.SARIVO_UPDATE_GOLDEN === "1" || !existsSync(reference)) {
      assert.equal(process.env.SARIVO_UPDATE_GOLDEN, "1", `no reviewed reference ${reference}`);
      writeFileSync(reference, Buffer.concat([Buffer.from(`${got.width} ${got.height}\n`), got.bits]));
      return;
    }
    const stored = readFileSync(reference);
    const header = stored.subarray(0, stored.indexOf(10)).toString().split(" ").map(Number);
    const want = { width: header[0], height: header[1], bits: stored.subarray(stored.indexOf(10) + 1) };
    assert.equal(got.width, want.width);
    // A line more or less of text moves everything below it: heights must agree closely.
    assert.ok(Math.abs(got.height - want.height) <= 4, `height ${got.height} against ${want.height}`);
    const rows = Math.min(got.height, want.height);
    const bytes = rows * (want.width / 8);
    const { dark, differ } = differingDots(
      { bits: got.bits.subarray(0, bytes) },
      { bits: want.bits.subarray(0, bytes) },
    );
    assert.ok(dark > 1000, "the picture is almost blank");
    assert.ok(differ <= dark * maxDifferingShare, `${differ} of ${dark} dark dots differ`);
  });
}

// Sale receipts of any length as the client lays them out: the client's own
// layout code, bundled for node by the client's bundler, over the golden
// print data with its rows repeated.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";

const root = new URL("../..", import.meta.url).pathname;

/** Resolves to `(lines, paper = "80") => html`. */
export async function receiptLayout() {
  const { build } = createRequire(join(root, "client/package.json"))("rolldown");
  const dir = mkdtempSync(join(tmpdir(), "sarivo-bench-"));
  const out = join(dir, "layout.mjs");
  try {
    await build({
      input: join(root, "client/src/receipts/layout.ts"),
      output: { file: out, format: "esm" },
      // The client's build settings (Vite's import.meta.env) are not set outside it: the defaults hold.
      transform: { define: { "import.meta.env": "{}" } },
      logLevel: "silent",
    });
    const { receiptFromPrintData, saleReceiptLayout } = await import(out);
    const base = JSON.parse(readFileSync(join(root, "tests/golden/receipt-print-data.json"), "utf8"));
    return (lines, paper = "80") =>
      saleReceiptLayout(
        receiptFromPrintData(
          {
            ...base,
            rows: Array.from({ length: lines }, (_, i) => ({
              ...base.rows[i % 2],
              id: i + 1,
              product_name: `${base.rows[i % 2].product_name} #${i + 1}`,
            })),
          },
          null,
          paper,
        ),
      );
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * In the page (executeAsync, arguments: html, width, printer): a receipt from
 * its HTML to the printer's bytes as the client prints it, timed in the page
 * (no WebDriver call inside the figure): { render, print, base64 } or { error }.
 */
export const printInPage = `const [html, width, printer, done] = arguments;
  const invoke = window.__sarivoHost.invoke;
  const start = performance.now();
  invoke("render_receipt_picture", { html, width }).then((picture) => {
    const rendered = performance.now();
    return invoke("print_receipt_image", { printer, dataBase64: picture }).then(() =>
      done({ render: rendered - start, print: performance.now() - rendered, base64: picture.length }));
  }).catch((e) => done({ error: String(e) }));`;

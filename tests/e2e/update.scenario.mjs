// Self-update of a portable build: a copy of the app in a folder of its own
// finds a newer version in a local manifest signed with a test key, offers
// it, installs it over itself and restarts into it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, mkdtempSync, readFileSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { cashierPage } from "./pages.mjs";
import { appBinary, bridgeCall, startApp, waitFor } from "./webdriver.mjs";

const root = new URL("../..", import.meta.url).pathname;
const work = mkdtempSync(join(tmpdir(), "sarivo-portable-"));
const portable = join(work, "sarivo-pos");
copyFileSync(appBinary, portable);
chmodSync(portable, 0o755);

// The "new version": this very program with its version text bumped in place
// (same length, so nothing else in the file moves).
const current = execFileSync(`${root}build/bin/sarivo-pos-cmd`, ["app_version"], { encoding: "utf8" }).trim().replaceAll('"', "");
function newerOfSameLength(version) {
  const parts = version.split(".").map(Number);
  for (let i = parts.length - 1; i >= 0; i--) {
    const bumped = parts.map((n, k) => (k === i ? n + 1 : k > i ? 0 : n)).join(".");
    if (bumped.length === version.length) return bumped;
  }
  throw new Error(`no newer version of the same length as ${version}`);
}
const next = newerOfSameLength(current);
const program = readFileSync(appBinary);
const needle = Buffer.from(`${current}\0`);
let patched = 0;
for (let at = program.indexOf(needle); at !== -1; at = program.indexOf(needle, at + 1)) {
  program.write(`${next}\0`, at, "latin1");
  patched++;
}
assert.ok(patched > 0, `the version text ${current} is not in the program`);
const packageFile = join(work, "package.bin");
writeFileSync(packageFile, program);

// A test signing key; the app trusts it through its automation-only override.
execFileSync("minisign", ["-G", "-W", "-p", join(work, "test.pub"), "-s", join(work, "test.key")], { stdio: "ignore" });
execFileSync("minisign", ["-S", "-s", join(work, "test.key"), "-m", packageFile, "-x", join(work, "package.minisig"), "-t", `version:${next}`], {
  stdio: "ignore",
});
const publicKey = readFileSync(join(work, "test.pub")).toString("base64");

// The update server: HTTPS with the demo store's certificate, which the app
// trusts through SARIVO_EXTRA_CA_CERTS like the store itself.
const demo = await startDemoStore();
const info = demo.info;
let requests = [];
const server = createServer(
  { cert: readFileSync(join(demo.data, "server.pem")), key: readFileSync(join(demo.data, "server-key.pem")) },
  (req, res) => {
    requests.push(req.url);
    if (req.url === "/desktop-updates/latest.json") {
      const entry = { url: `${base}/packages/sarivo-pos`, signature: readFileSync(join(work, "package.minisig")).toString("base64") };
      res.setHeader("Content-Type", "application/json");
      res.end(JSON.stringify({ version: next, notes: "Perbaikan struk dan kasir", pub_date: "2026-12-01T00:00:00Z", platforms: { "linux-x86_64": entry } }));
    } else if (req.url === "/packages/sarivo-pos") {
      res.setHeader("Content-Type", "application/octet-stream");
      res.setHeader("Content-Length", String(program.length));
      res.end(program);
    } else {
      res.statusCode = 404;
      res.end();
    }
  },
);
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `https://localhost:${server.address().port}`;
const updateArgs = ["--update-endpoint", `${base}/desktop-updates/latest.json`, "--update-pubkey", publicKey];

let app;
let page;
try {
  app = await startApp({ binary: portable, env: { SARIVO_EXTRA_CA_CERTS: info.ca }, args: updateArgs });
  page = cashierPage(app, "update");
  // The check at start offers the update over the sign-in view.
  await waitFor(() => page.visible("#update-title"), "the update offer");
  const offer = await page.textOf('[role="alertdialog"]');
  assert.match(offer, new RegExp(`Versi saat ini v${current.replaceAll(".", "\\.")}`));
  assert.match(offer, new RegExp(`Versi baru v${next.replaceAll(".", "\\.")}`));
  assert.match(offer, /Perbaikan struk dan kasir/);
  await page.shot("offer");
  const pid = app.pid();
  await page.press("Update sekarang");
  // Installed over the running copy, and the same process runs the new file.
  await waitFor(
    async () => {
      // The session ends with the restart; only a failure before it shows here.
      const notice = await page.textOf(".notice").catch(() => null);
      if (notice?.includes("Pembaruan gagal")) throw new Error(notice);
      return readFileSync(portable).equals(program);
    },
    "the new program in place",
    60000,
  );
  await waitFor(() => readlinkSync(`/proc/${pid}/exe`) === portable, "the restart into the new program", 30000);
  assert.ok(requests.includes("/packages/sarivo-pos"));
  process.kill(pid, "SIGTERM");
  await app.quit().catch(() => undefined);

  // Started again, it is the new version and offers nothing.
  requests = [];
  app = await startApp({ binary: portable, env: { SARIVO_EXTRA_CA_CERTS: info.ca }, args: updateArgs });
  page = cashierPage(app, "update");
  await waitFor(() => page.visible('form[aria-label="Masuk"]'), "the sign-in view");
  assert.deepEqual(await bridgeCall(app, "app_version", {}), { ok: true, value: next });
  await waitFor(() => requests.includes("/desktop-updates/latest.json"), "the check at start");
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await page.visible("#update-title"), false);
  console.log("update scenario passed");
} catch (failure) {
  await page?.shot("failure").catch(() => undefined);
  throw failure;
} finally {
  await app?.quit().catch(() => undefined);
  server.close();
  demo.stop();
  rmSync(work, { recursive: true, force: true });
}

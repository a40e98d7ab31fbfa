// A cashier's start of day against the demo store, in the real app: run by
// shell.test.mjs inside a private D-Bus session with a fresh secret service.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { request } from "node:https";
import { join } from "node:path";
import assert from "node:assert/strict";
import { startDemoStore } from "./demoStore.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const root = new URL("../..", import.meta.url).pathname;
const artifacts = join(root, "build/e2e-artifacts/shell");
mkdirSync(artifacts, { recursive: true });

const demo = await startDemoStore();
const info = demo.info;
const ca = readFileSync(info.ca);

function storeRequest(path, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = request(`${info.store}${path}`, { method: "POST", ca, headers }, (res) => {
      let text = "";
      res.on("data", (d) => (text += d));
      res.on("end", () => resolve({ status: res.statusCode, body: text }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

let app;
const env = { SARIVO_EXTRA_CA_CERTS: info.ca };
let step = 0;
async function shot(name) {
  const png = await app.screenshot();
  writeFileSync(join(artifacts, `${String(++step).padStart(2, "0")}-${name}.png`), Buffer.from(png, "base64"));
}
const visible = (css) => app.execute(`return !!document.querySelector(${JSON.stringify(css)});`);
const textOf = (css) => app.execute(`const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : null;`);
const buttonByText = async (label) => {
  const ref = await app.execute(
    `return [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === ${JSON.stringify(label)}) ?? null;`,
  );
  assert.ok(ref, `no button "${label}"`);
  return Object.values(ref)[0];
};

try {
  // 1. First start: sign in, the register gate, open the register, the cashier screen.
  app = await startApp({ env });
  await waitFor(() => visible('form[aria-label="Masuk"]'), "the sign-in view");
  await shot("sign-in");
  await app.type(await app.find('input[name="host"]'), info.store);
  await app.type(await app.find('input[name="username"]'), info.user);
  await app.type(await app.find('input[name="password"]'), info.password);
  await app.click(await app.find('button[type="submit"]'));
  await waitFor(() => visible("#gate-title"), "the register gate");
  await shot("register-gate");
  await app.type(await app.find('input[name="opening-cash"]'), "250000");
  await app.click(await buttonByText("Buka Kasir"));
  await waitFor(() => app.execute(`return document.querySelector(".shell")?.dataset.registerOpen === "true" && !document.querySelector("#gate-title");`), "the open register");
  await waitFor(() => visible(".cart-panel"), "the cashier screen");
  assert.match(await textOf(".notice-region"), /Register kasir berhasil dibuka\./);
  await waitFor(async () => (await textOf(".badge")) === "Online", "the online badge");
  await shot("cashier-screen");
  const deviceId = await app.execute(`return localStorage.getItem("sarivo-pos-desktop-device-id");`);
  await app.quit();

  // 2. Start again: the stored session goes straight to the cashier screen.
  await storeRequest("/__control/faults", JSON.stringify({ access_ttl: 1 }), { "X-Admin-Token": info["admin-token"], "Content-Type": "application/json" });
  app = await startApp({ env });
  await waitFor(() => visible(".cart-panel"), "the cashier screen after a restart");
  assert.equal(await visible('form[aria-label="Masuk"]'), false);
  assert.equal(await visible("#gate-title"), false);
  await shot("restarted");

  // 3. Another sign-in on this device retires the app's token: the next request's refresh is refused.
  const other = await storeRequest(
    "/go-api/auth/login",
    new URLSearchParams({ username: info.user, password: info.password, app_secret: info["app-secret"], device_id: deviceId }).toString(),
    { "Content-Type": "application/x-www-form-urlencoded" },
  );
  assert.equal(other.status, 200);
  await app.execute(`window.dispatchEvent(new Event("online")); return null;`);
  await waitFor(() => visible("#expired-title"), "the session-expired overlay");
  await shot("session-expired");
  await storeRequest("/__control/faults", JSON.stringify({ access_ttl: 900 }), { "X-Admin-Token": info["admin-token"], "Content-Type": "application/json" });
  await app.type(await app.find('input[name="relogin-password"]'), info.password);
  await app.click(await buttonByText("Masuk Kembali (Enter)"));
  await waitFor(() => app.execute(`return !document.querySelector("#expired-title");`), "the overlay to close");
  assert.match(await textOf(".notice-region"), /Sesi berhasil dipulihkan\. Cart tetap tersimpan\./);
  // The per-session start reloads the configuration before the screen is back.
  await waitFor(() => visible(".cart-panel"), "the cashier screen after re-login");
  await shot("relogged-in");

  // 4. Logout keeps host and user name for the next sign-in.
  await app.click(await buttonByText("Logout"));
  await waitFor(() => visible("#logout-title"), "the logout confirmation");
  await app.click(await buttonByText("Ya, logout (Enter)"));
  await waitFor(() => visible('form[aria-label="Masuk"]'), "the sign-in view after logout");
  assert.equal(await app.execute(`return document.querySelector('input[name="host"]').value;`), info.store);
  assert.equal(await app.execute(`return document.querySelector('input[name="username"]').value;`), info.user);
  await shot("signed-out");
  console.log("shell scenario passed");
} finally {
  await app?.quit().catch(() => undefined);
  demo.stop();
}

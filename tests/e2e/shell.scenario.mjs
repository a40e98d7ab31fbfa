// The shell end to end: sign-in, the register gate, a restart with the
// stored session, a session refused and re-login, logout.
import assert from "node:assert/strict";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const demo = await startDemoStore();
const info = demo.info;
const env = { SARIVO_EXTRA_CA_CERTS: info.ca };
let app;
let page;

try {
  // 1. First start: sign in, the register gate, open the register, the cashier screen.
  app = await startApp({ env });
  page = cashierPage(app, "shell");
  await waitFor(() => page.visible('form[aria-label="Masuk"]'), "the sign-in view");
  await page.shot("sign-in");
  await page.signIn(info);
  await waitFor(() => page.visible("#gate-title"), "the register gate");
  await page.shot("register-gate");
  // Escape leaves the gate; Enter opens the register.
  await page.keys(Keys.escape);
  assert.equal(await page.visible("#gate-title"), true);
  await page.openRegister(250000);
  await waitFor(() => page.visible(".cart-panel"), "the cashier screen");
  assert.match(await page.textOf(".notice-region"), /Register kasir berhasil dibuka\./);
  await waitFor(async () => (await page.textOf(".badge")) === "Online", "the online badge");
  await page.shot("cashier-screen");
  const deviceId = await app.execute(`return localStorage.getItem("sarivo-pos-desktop-device-id");`);
  await app.quit();

  // 2. Start again: the stored session goes straight to the cashier screen.
  await demo.faults({ access_ttl: 1 });
  app = await startApp({ env });
  page = cashierPage(app, "shell-restart");
  await waitFor(() => page.visible(".cart-panel"), "the cashier screen after a restart");
  assert.equal(await page.visible('form[aria-label="Masuk"]'), false);
  assert.equal(await page.visible("#gate-title"), false);
  await page.shot("restarted");

  // 3. Another sign-in on this device retires the app's token: the next request's refresh is refused.
  const other = await demo.post(
    "/go-api/auth/login",
    new URLSearchParams({ username: info.user, password: info.password, app_secret: info["app-secret"], device_id: deviceId }).toString(),
    { "Content-Type": "application/x-www-form-urlencoded" },
  );
  assert.equal(other.status, 200);
  await app.execute(`window.dispatchEvent(new Event("online")); return null;`);
  await waitFor(() => page.visible("#expired-title"), "the session-expired overlay");
  await page.shot("session-expired");
  await demo.faults({ access_ttl: 900 });
  await app.type(await app.find('input[name="relogin-password"]'), info.password);
  await page.press("Masuk Kembali (Enter)");
  await waitFor(() => app.execute(`return !document.querySelector("#expired-title");`), "the overlay to close");
  assert.match(await page.textOf(".notice-region"), /Sesi berhasil dipulihkan\. Cart tetap tersimpan\./);
  // The per-session start reloads the configuration before the screen is back.
  await waitFor(() => page.visible(".cart-panel"), "the cashier screen after re-login");
  await page.shot("relogged-in");

  // 4. Logout keeps host and user name for the next sign-in.
  await page.press("Logout");
  await waitFor(() => page.visible("#logout-title"), "the logout confirmation");
  // Escape closes the confirmation; Enter on it logs out.
  await page.keys(Keys.escape);
  await waitFor(async () => !(await page.visible("#logout-title")), "the confirmation to close");
  await page.press("Logout");
  await waitFor(() => page.visible("#logout-title"), "the logout confirmation");
  await page.keys(Keys.enter);
  await waitFor(() => page.visible('form[aria-label="Masuk"]'), "the sign-in view after logout");
  assert.equal(await app.execute(`return document.querySelector('input[name="host"]').value;`), info.store);
  assert.equal(await app.execute(`return document.querySelector('input[name="username"]').value;`), info.user);
  await page.shot("signed-out");
  console.log("shell scenario passed");
} finally {
  await app?.quit().catch(() => undefined);
  demo.stop();
}

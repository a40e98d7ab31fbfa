// Camera scanning in the real web view: WebKit's fake camera plays in the
// "Scan Barcode" dialog, and every track of it stops when the dialog closes,
// by Escape or by its close button. (Decoding itself is checked on pictures
// of real codes through the same reader in the client's unit tests: a page
// script cannot hand the web view a camera of its own.)
import assert from "node:assert/strict";
import { startDemoStore } from "../../tools/demo-store/start.mjs";
import { cashierPage, Keys } from "./pages.mjs";
import { startApp, waitFor } from "./webdriver.mjs";

const demo = await startDemoStore();
const info = demo.info;
let app;
let page;

// The tracks of the picture shown, kept by the test to look at after the close.
const keepTracks = `window.__tracks = document.querySelector(".viewfinder video").srcObject.getTracks(); return window.__tracks.length;`;
const liveTracks = () => app.execute(`return window.__tracks.filter((t) => t.readyState === "live").length;`);

async function openAndClose(close, name) {
  await page.press("Scan barcode dengan kamera");
  await waitFor(() => page.visible("#scanner-title"), "the scanner dialog");
  await waitFor(() => app.execute(`return (document.querySelector(".viewfinder video")?.readyState ?? 0) >= 2;`), "the camera picture");
  assert.ok((await app.execute(keepTracks)) > 0);
  assert.equal(await liveTracks(), await app.execute(`return window.__tracks.length;`));
  await page.shot(name);
  await close();
  await waitFor(async () => !(await page.visible("#scanner-title")), "the dialog to close");
  await waitFor(async () => (await liveTracks()) === 0, "every track to stop");
}

try {
  app = await startApp({ env: { SARIVO_EXTRA_CA_CERTS: info.ca }, args: ["--mock-camera"] });
  page = cashierPage(app, "scanner");
  await page.signIn(info);
  await page.openRegister(50000);
  await waitFor(() => page.visible(".cart-panel"), "the cashier screen");
  // The catalog opens by itself once the warehouse is known; the window widens for it.
  await waitFor(() => page.visible(".product-card"), "the catalog");
  await openAndClose(() => page.keys(Keys.escape), "fake-camera");
  await openAndClose(() => page.press("Tutup scanner"), "fake-camera-again");
  console.log("scanner scenario passed");
} catch (failure) {
  await page?.shot("failure").catch(() => undefined);
  throw failure;
} finally {
  await app?.quit().catch(() => undefined);
  demo.stop();
}

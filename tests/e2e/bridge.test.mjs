// The real window host under a virtual display: the page reaches the host
// only through the injected bridge, which answers, refuses and rejects as the
// page expects.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { createServer } from "node:net";
import { join } from "node:path";
import { bridgeCall, startApp } from "./webdriver.mjs";

/** A port nobody listens on. */
function closedPort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

describe("command bridge in the real app", () => {
  let app;
  let home;

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "sarivo-e2e-"));
    app = await startApp({
      env: {
        XDG_CONFIG_HOME: join(home, "config"),
        XDG_DATA_HOME: join(home, "data"),
        XDG_CACHE_HOME: join(home, "cache"),
      },
    });
    await app.setTimeouts({ script: 20000 });
  });

  after(async () => {
    await app?.quit();
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  it("loads the built client from the app's own origin with only the bridge injected", async () => {
    assert.match(await app.url(), /^sarivo-app:\/\/localhost\//);
    const page = await app.execute(
      `return { keys: Object.keys(window.__sarivoHost).sort(), secure: window.isSecureContext,
                title: document.title, extra: Object.getOwnPropertyNames(window).filter((k) => k.startsWith("__sarivo")) };`,
    );
    assert.deepEqual(page, { keys: ["invoke", "listen"], secure: true, title: "Sarivo POS", extra: ["__sarivoHost"] });
  });

  it("serves assets with their content types and the page's security policy enforced", async () => {
    const served = await app.executeAsync(
      `const done = arguments[0];
       const css = document.querySelector('link[rel="stylesheet"]').href;
       Promise.all([fetch("./index.html"), fetch(css), fetch("./missing.js").then((r) => r.status, () => "refused")])
         .then(([html, style, missing]) => {
           const s = document.createElement("script");
           s.textContent = "window.__inlineRan = true";
           document.head.append(s);
           done({
             htmlType: html.headers.get("content-type"),
             cssType: style.headers.get("content-type"),
             csp: html.headers.get("content-security-policy"),
             missing,
             inlineRan: window.__inlineRan === true,
             rules: document.styleSheets[0].cssRules.length > 0,
           });
         }, (e) => done(String(e)));`,
    );
    assert.equal(served.htmlType, "text/html; charset=utf-8");
    assert.equal(served.cssType, "text/css; charset=utf-8");
    assert.match(served.csp, /^default-src 'self'; connect-src 'self'; img-src 'self' data:; media-src 'self' blob: mediastream:; style-src 'self' 'unsafe-inline'; font-src 'self' data:$/);
    assert.equal(served.missing, "refused");
    assert.equal(served.inlineRan, false);
    assert.equal(served.rules, true);
  });

  it("answers a good call with JSON, null for nothing", async () => {
    assert.deepEqual(await bridgeCall(app, "app_version", {}), { ok: true, value: "0.1.20" });
    assert.deepEqual(await bridgeCall(app, "sql_load", { db: "sqlite:sarivo-pos.db" }), { ok: true, value: "sqlite:sarivo-pos.db" });
    assert.deepEqual(await bridgeCall(app, "sql_close", { db: "sqlite:sarivo-pos.db" }), { ok: true, value: null });
    assert.ok(existsSync(join(home, "config", "id.sarivo.pos.desktop", "sarivo-pos.db")));
    const size = await bridgeCall(app, "window_inner_size", {});
    assert.ok(size.ok && size.value.width > 0 && size.value.height > 0, JSON.stringify(size));
  });

  // A host failure reaches the page as an Error named HostFailure: the host's text unchanged, its kind beside it.
  it("rejects with the host's text and the failure's kind", async () => {
    const closed = await closedPort();
    const notTls = createServer((socket) => {
      socket.on("error", () => {}); // the client gives up on it mid-handshake
      socket.end("SSH-2.0-not a TLS server\r\n");
    });
    await new Promise((resolve) => notTls.listen(0, "127.0.0.1", resolve));
    const cases = [
      ["sql_load", { db: 5 }, "refused", /sql_load.*db|db.*sql_load/],
      ["sql_load", { DB: "sqlite:a.db" }, "refused", /sql_load.*db/],
      ["no_such_command", {}, "refused", /no_such_command/],
      ["api_request", { request: { url: "http://127.0.0.1/", method: "GET", headers: {} } }, "refused", /^URL API harus menggunakan HTTPS\.$/],
      ["api_request", { request: { url: `https://127.0.0.1:${closed}/`, method: "GET", headers: {} } }, "connect", /^Koneksi API gagal: /],
      ["api_request", { request: { url: `https://127.0.0.1:${notTls.address().port}/`, method: "GET", headers: {} } }, "tls", /^Koneksi API gagal: /],
      ["sql_select", { db: "sqlite:never.db", query: "SELECT 1", values: [] }, "failed", /not loaded/],
      ["sql_load", { db: "sqlite:../escape.db" }, "failed", /invalid database name/],
    ];
    try {
      for (const [command, args, kind, pattern] of cases) {
        const result = await app.executeAsync(
          `const [command, args, done] = arguments;
           window.__sarivoHost.invoke(command, args).then(
             (value) => done({ ok: true, value }),
             (e) => done({ ok: false, error: e instanceof Error, name: e.name, kind: e.kind, message: e.message }));`,
          [command, args],
        );
        assert.equal(result.ok, false, command);
        assert.deepEqual({ error: result.error, name: result.name, kind: result.kind }, { error: true, name: "HostFailure", kind }, command);
        assert.match(result.message, pattern);
      }
    } finally {
      notTls.close();
    }
  });

  it("fails loudly in the page for values JSON cannot carry, and carries a 1 MB argument", async () => {
    const loud = await app.executeAsync(
      `const done = arguments[0];
       Promise.allSettled([
         window.__sarivoHost.invoke("app_version", { f: () => 1 }),
         window.__sarivoHost.invoke("app_version", { n: 1n }),
       ]).then((r) => done(r.map((x) => x.status + ":" + (x.reason instanceof Error))));`,
    );
    assert.deepEqual(loud, ["rejected:true", "rejected:true"]);
    const big = await app.executeAsync(
      `const done = arguments[0];
       const text = "x".repeat(1 << 20);
       window.__sarivoHost.invoke("sql_load", { db: "sqlite:big.db" })
         .then(() => window.__sarivoHost.invoke("sql_select", { db: "sqlite:big.db", query: "SELECT length($1) AS n", values: [text] }))
         .then((rows) => done(rows[0].n), (e) => done(String(e)));`,
    );
    assert.equal(big, 1 << 20);
  });

  it("refuses malformed messages posted past the injected script", async () => {
    const answers = await app.executeAsync(
      `const done = arguments[0];
       const raw = window.webkit.messageHandlers.sarivo;
       Promise.allSettled([raw.postMessage("{"), raw.postMessage({ command: "app_version" }), raw.postMessage("[]")])
         .then((r) => done(r.map((x) => x.status + ":" + (x.reason?.message ?? x.value))));`,
    );
    assert.equal(answers.length, 3);
    // Past the injected script the host's record arrives as it was sent.
    for (const answer of answers) {
      assert.match(answer, /^rejected:/);
      const record = JSON.parse(answer.slice("rejected:".length));
      assert.equal(record.kind, "refused");
      assert.match(record.text, /^invalid bridge message/);
    }
  });

  it("does not navigate away from the app's origin", async () => {
    await app.execute(`window.location.href = "https://example.invalid/"; return null;`);
    await new Promise((r) => setTimeout(r, 500));
    assert.match(await app.url(), /^sarivo-app:\/\/localhost\//);
  });
});

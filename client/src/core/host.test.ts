import { afterEach, describe, expect, it, vi } from "vitest";
import { failureText } from "./failure";
import { HostFailure, invoke, isInsideHost, listen, type HostBridge } from "./host";

function installBridge(bridge: HostBridge) {
  window.__sarivoHost = bridge;
}

afterEach(() => {
  delete window.__sarivoHost;
});

describe("host bridge wrapper", () => {
  it("knows whether it runs inside the host", () => {
    expect(isInsideHost()).toBe(false);
    installBridge({ invoke: vi.fn(), listen: vi.fn() });
    expect(isInsideHost()).toBe(true);
  });

  it("passes the command and arguments and resolves with the host's value, null included", async () => {
    const calls: unknown[] = [];
    installBridge({
      invoke: (command, args) => {
        calls.push([command, args]);
        return Promise.resolve(command === "sql_close" ? null : [{ id: 1 }]);
      },
      listen: vi.fn(),
    });
    await expect(invoke("sql_select", { db: "sqlite:x.db", query: "SELECT 1", values: [] })).resolves.toEqual([{ id: 1 }]);
    await expect(invoke("sql_close", { db: "sqlite:x.db" })).resolves.toBeNull();
    expect(calls[1]).toEqual(["sql_close", { db: "sqlite:x.db" }]);
  });

  it("sends an empty object for commands without arguments", async () => {
    const seen = vi.fn(() => Promise.resolve("0.1.20"));
    installBridge({ invoke: seen, listen: vi.fn() });
    await invoke("app_version");
    expect(seen).toHaveBeenCalledWith("app_version", {});
  });

  // As the injected script rejects: an Error named HostFailure, the host's text as its message, the kind beside it.
  const fromBridge = (kind: unknown, text: string) => Object.assign(new Error(text), { name: "HostFailure", kind });

  it.each([
    [
      "the bridge's host failure",
      fromBridge("timeout", "Koneksi API gagal: Timeout was reached"),
      "timeout",
      "Koneksi API gagal: Timeout was reached",
    ],
    ["a kind this page does not know", fromBridge("later", "x"), "failed", "x"],
    ["a bare text", "database sqlite:a.db is not loaded", "failed", "database sqlite:a.db is not loaded"],
  ])("rejects with a HostFailure for %s", async (_, rejection, kind, text) => {
    installBridge({ invoke: () => Promise.reject(rejection), listen: vi.fn() });
    const failure = await invoke("sql_select", { db: "sqlite:a.db", query: "SELECT 1", values: [] }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(HostFailure);
    expect(failure).toMatchObject({ kind, message: text });
    expect(failureText(failure)).toBe(text);
  });

  it("passes a failure raised in the page through as it is", async () => {
    const raised = new TypeError("cannot send a function to the host");
    installBridge({ invoke: () => Promise.reject(raised), listen: vi.fn() });
    await expect(invoke("app_version")).rejects.toBe(raised);
  });

  it("fails with an Error outside the host", async () => {
    await expect(invoke("app_version")).rejects.toThrow(/not available/);
  });

  it("delivers events to listeners until they unsubscribe", () => {
    const callbacks = new Set<(p: unknown) => void>();
    installBridge({
      invoke: vi.fn(),
      listen: (_event, cb) => {
        callbacks.add(cb);
        return () => callbacks.delete(cb);
      },
    });
    const got: unknown[] = [];
    const stop = listen("updater-progress", (p) => got.push(p));
    callbacks.forEach((cb) => cb({ event: "Finished" }));
    stop();
    callbacks.forEach((cb) => cb({ event: "Finished" }));
    expect(got).toEqual([{ event: "Finished" }]);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { failureText } from "./failure";
import { invoke, isInsideHost, listen, type HostBridge } from "./host";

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

  it("rejects with the host's plain text, not an Error", async () => {
    installBridge({ invoke: () => Promise.reject("database sqlite:a.db is not loaded"), listen: vi.fn() });
    const failure = await invoke("sql_select", { db: "sqlite:a.db", query: "SELECT 1", values: [] }).catch((e: unknown) => e);
    expect(failure).toBe("database sqlite:a.db is not loaded");
    expect(failure).not.toBeInstanceOf(Error);
    expect(failureText(failure)).toBe("database sqlite:a.db is not loaded");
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

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startConnectivityMonitor } from "./connectivity";
import { StoreFailure } from "./failure";
import { HostFailure } from "./host";
import { installFakeHost, removeFakeHost } from "./testing/fakeHost";
import type { ConnectionState } from "./types";
import { checkForUpdate, debPackageText, installUpdate } from "./updates";
import { startClientAgain } from "./testing/freshClient";

beforeEach(() => startClientAgain());
afterEach(() => {
  removeFakeHost();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const update = { version: "0.2.0", currentVersion: "0.1.20", date: "2026-12-01", notes: "Baru" };

function updater(answer: () => unknown, supported = true) {
  return installFakeHost((command) => {
    if (command === "automatic_updates_supported") return supported;
    if (command === "updater_check") return answer();
    return null;
  });
}

const checks = (host: ReturnType<typeof installFakeHost>) => host.calls.filter((c) => c.command === "updater_check");

describe("update check", () => {
  it("throttles automatic checks for 60 s, lets a manual one through, and asks with a 20 s limit", async () => {
    let now = 1_000_000;
    const host = updater(() => update);
    expect(await checkForUpdate(false, () => now)).toEqual(update);
    now += 30_000;
    expect(await checkForUpdate(false, () => now)).toEqual(update);
    expect(checks(host)).toHaveLength(1);
    await checkForUpdate(true, () => now);
    expect(checks(host)).toHaveLength(2);
    now += 61_000;
    await checkForUpdate(false, () => now);
    expect(checks(host)).toHaveLength(3);
    expect(checks(host)[0]?.args).toEqual({ timeoutMs: 20_000, headers: {} });
  });

  it("joins a check in flight, manual or not", async () => {
    let release: (v: unknown) => void = () => undefined;
    const host = installFakeHost((command) =>
      command === "automatic_updates_supported" ? true : command === "updater_check" ? new Promise((r) => (release = r)) : null,
    );
    const both = Promise.all([checkForUpdate(false), checkForUpdate(true)]);
    await vi.waitFor(() => expect(checks(host)).toHaveLength(1));
    release(null);
    expect(await both).toEqual([null, null]);
    expect(checks(host)).toHaveLength(1);
  });

  it("a packaged install: automatic checks are silent, manual ones explain", async () => {
    const host = updater(() => update, false);
    expect(await checkForUpdate(false)).toBeNull();
    await expect(checkForUpdate(true)).rejects.toThrow(debPackageText);
    expect(checks(host)).toHaveLength(0);
  });

  it("a failed check keeps the previous answer for automatic checks", async () => {
    let now = 0;
    let fail = false;
    updater(() => {
      if (fail) throw new HostFailure("timeout", "update check failed: timeout");
      return update;
    });
    await checkForUpdate(true, () => now);
    fail = true;
    now = 10_000;
    await expect(checkForUpdate(true, () => now)).rejects.toMatchObject({
      kind: "timeout",
      message: "update check failed: timeout",
    });
    now = 20_000;
    expect(await checkForUpdate(false, () => now)).toEqual(update);
  });

  it("installs with progress as a running sum, then restarts", async () => {
    await expect(installUpdate(() => undefined)).rejects.toThrow("Pembaruan belum tersedia.");
    const host = updater(() => update);
    await checkForUpdate(true);
    const seen: unknown[][] = [];
    const original = host.calls.length;
    const installing = installUpdate((...a) => seen.push(a));
    host.emit("updater-progress", { event: "Started", contentLength: null });
    host.emit("updater-progress", { event: "Progress", chunkLength: 100 });
    host.emit("updater-progress", { event: "Progress", chunkLength: 50 });
    host.emit("updater-progress", { event: "Finished" });
    await installing;
    expect(seen).toEqual([[0, null], [100], [150]]);
    expect(host.calls.slice(original).map((c) => c.command)).toEqual(["updater_download_and_install", "process_restart"]);
  });
});

describe("connectivity monitor", () => {
  it("probes at once and every 30 s, follows network events and stops for good", async () => {
    vi.useFakeTimers();
    const states: ConnectionState[] = [];
    let healthy = true;
    let probes = 0;
    const monitor = startConnectivityMonitor(
      { host: "https://t", token: "x" },
      (s) => states.push(s),
      () => {
        probes += 1;
        return Promise.resolve(healthy);
      },
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(states).toEqual(["checking", "online"]);
    healthy = false;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(states.at(-1)).toBe("offline");
    window.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(0);
    expect(states.slice(-2)).toEqual(["checking", "offline"]);
    window.dispatchEvent(new Event("offline"));
    expect(states.at(-1)).toBe("offline");
    const before = probes;
    monitor.stop();
    await vi.advanceTimersByTimeAsync(90_000);
    window.dispatchEvent(new Event("online"));
    expect(probes).toBe(before);
  });

  it.each([
    ["no connection", new HostFailure("connect", "Koneksi API gagal: Couldn't connect to server"), "offline"],
    ["a time-out", new HostFailure("timeout", "Koneksi API gagal: Timeout was reached"), "offline"],
    ["a gateway that found no store", new StoreFailure("unreachable", "HTTP 503", 503), "offline"],
    ["a fault", new StoreFailure("faulted", "HTTP 500", 500), "offline"],
    // The session-expired overlay is up; the store behind it answered.
    ["an expired sign-in", new StoreFailure("expired", "Sesi telah berakhir.", 401), "online"],
  ])("a probe failing with %s shows %s", async (_, failure, state) => {
    const states: ConnectionState[] = [];
    const monitor = startConnectivityMonitor(
      { host: "https://t", token: "x" },
      (s) => states.push(s),
      () => Promise.reject(failure),
    );
    await vi.waitFor(() => expect(states).toEqual(["checking", state]));
    monitor.stop();
  });

  it("reports offline without a request when the machine has no network, and drops late probes", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const states: ConnectionState[] = [];
    const probe = vi.fn(() => Promise.resolve(true));
    startConnectivityMonitor({ host: "https://t", token: "x" }, (s) => states.push(s), probe).stop();
    expect(states).toEqual(["checking", "offline"]);
    expect(probe).not.toHaveBeenCalled();

    vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
    let finish: (v: boolean) => void = () => undefined;
    const late: ConnectionState[] = [];
    const monitor = startConnectivityMonitor(
      { host: "https://t", token: "x" },
      (s) => late.push(s),
      () => new Promise((r) => (finish = r)),
    );
    monitor.stop();
    finish(true);
    await Promise.resolve();
    expect(late).toEqual(["checking"]);
  });
});

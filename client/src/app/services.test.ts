import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshToken, removeFakeHost } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { memoryLedger } from "../core/testing/memoryLedger";
import { counterOf } from "../sales/counter";
import { offlineOf } from "../sales/offline";
import { createShell } from "../shell/shellStore";
import { runServices } from "./services";
import { startClientAgain } from "../core/testing/freshClient";

beforeEach(() => {
  localStorage.clear();
  startClientAgain();
});
afterEach(() => removeFakeHost());

describe("the services of the composition root", () => {
  it("probe the store for each session, and a second run of the same shell gets fresh runtimes", async () => {
    const host = installFakeStore();
    const shell = createShell({ ledger: memoryLedger() });
    const probes = () => host.sent("/go-api/health").length;
    const stop = runServices(shell);
    counterOf(shell).setSearchText("beras");
    expect(probes()).toBe(0);

    shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
    await vi.waitFor(() => expect(shell.store.getState().connection).toBe("online"));
    expect(probes()).toBe(1);

    const first = offlineOf(shell);
    stop();
    // What the stopped runtimes owned is free: the next run's own take it.
    const again = runServices(shell);
    expect(offlineOf(shell)).not.toBe(first);
    expect(shell.keys.state().searchText).toBe("");
    counterOf(shell).setSearchText("gula");
    expect(shell.keys.state().searchText).toBe("gula");
    again();
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { answerFirst, freshToken, passOn, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { memoryLedger } from "../core/testing/memoryLedger";
import { createShell } from "./shellStore";
import { HostFailure } from "../core/host";
import { startClientAgain } from "../core/testing/freshClient";

const kept = { user: { username: "kasir" }, warehouses: [{ id: 1 }, { id: 2 }], billers: [{ id: 1 }], default_warehouse: 2 };

beforeEach(async () => {
  localStorage.clear();
  startClientAgain();
  localStorage.setItem("sarivo-login-username", "kasir");
});

/** The app's database (here: its answer to the configuration read) holds the kept configuration. */
const keepConfiguration = () =>
  answerFirst((command, args) =>
    command === "sql_select" && String(args.query).includes("pos_config_cache")
      ? [{ config_json: JSON.stringify(kept), methods_json: JSON.stringify([{ value: "QRIS", label: "QRIS" }]) }]
      : passOn,
  );
afterEach(() => removeFakeHost());

describe("starting from the kept configuration", () => {
  it("opens the counter from it while the store answers, then takes the store's lists", async () => {
    let answer: (value: Response | ReturnType<typeof reply>) => void = () => undefined;
    installFakeStore({
      routes: {
        "GET /go-api/pos/config": () =>
          new Promise((resolve) => {
            answer = resolve;
          }),
      },
    });
    keepConfiguration();
    const shell = createShell({ ledger: memoryLedger() });
    shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
    await vi.waitFor(() => expect(shell.store.getState().configLoading).toBe(false));
    expect(shell.store.getState()).toMatchObject({ warehouseId: "2", billerId: "1", config: kept });
    expect(shell.store.getState().paymentMethods.map((m) => m.value)).toEqual(["QRIS"]);

    // The store no longer lists warehouse 2: its answer moves the choice.
    answer(reply(200, { success: true, data: { user: { username: "kasir" }, warehouses: [{ id: 1 }], billers: [{ id: 1 }] } }));
    await vi.waitFor(() => expect(shell.store.getState().config?.warehouses).toEqual([{ id: 1 }]));
    expect(shell.store.getState().warehouseId).toBe("1");
  });

  it("a store that cannot be reached leaves the counter on the kept configuration, offline", async () => {
    installFakeStore({
      routes: {
        "GET /go-api/pos/config": () => {
          throw new HostFailure("connect", "Could not connect to server");
        },
      },
    });
    keepConfiguration();
    const shell = createShell({ ledger: memoryLedger() });
    shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
    await vi.waitFor(() => expect(shell.store.getState().connection).toBe("offline"));
    expect(shell.store.getState()).toMatchObject({ warehouseId: "2", config: kept, configLoading: false });
  });
});

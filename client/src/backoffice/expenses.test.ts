import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { expenseDate } from "../core/api/expenses";
import { freshToken, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { createShell } from "../shell/shellStore";
import { createExpenses, defaultRange, expenseDefaults, localDateTime } from "./expenses";
import { startClientAgain } from "../core/testing/freshClient";

describe("expense form", () => {
  const now = new Date(2026, 11, 15, 9, 5, 42);
  it("defaults: first category, the form data's warehouse else the working one, the first method, now to the minute", () => {
    const categories = [{ id: 3, name: "Listrik" }];
    const warehouses = [{ id: 7, name: "Gudang" }];
    expect(expenseDefaults({ warehouse_id: 2 }, "1", [{ value: "QRIS" }], warehouses, categories, now)).toEqual({
      reference: "",
      date: "2026-12-15T09:05",
      categoryId: "3",
      warehouseId: "2",
      amount: "",
      paidBy: "QRIS",
      note: "",
    });
    expect(expenseDefaults({}, "", [], warehouses, [], now)).toMatchObject({ categoryId: "", warehouseId: "7", paidBy: "CASH" });
    expect(expenseDefaults({}, "1", [], warehouses, [], now).warehouseId).toBe("1");
  });

  it("dates: the last 30 days; the server gets a blank and seconds", () => {
    expect(defaultRange(now)).toEqual({ startDate: "2026-11-15", endDate: "2026-12-15" });
    expect(localDateTime(now)).toBe("2026-12-15T09:05");
    expect(expenseDate("2026-12-15T09:05")).toBe("2026-12-15 09:05:00");
  });
});

describe("starting an expense", () => {
  beforeEach(() => {
    localStorage.clear();
    startClientAgain();
  });
  afterEach(() => removeFakeHost());

  /** A signed-in shell with an open register; the form data answers when `release` is called. */
  async function started(formData: Record<string, unknown>) {
    let release: (() => void) | null = null;
    installFakeStore({
      routes: {
        "GET /go-api/pos/config": () =>
          reply(200, {
            success: true,
            data: { user: { username: "kasir" }, warehouses: [{ id: 1, name: "Gudang Utama" }] },
          }),
        "GET /go-api/pos/register-summary": () => reply(200, { has_open_register: true }),
        "GET /go-api/expenses/form-data": () =>
          new Promise((r) => (release = () => r(reply(200, { success: true, data: formData })))),
      },
    });
    const shell = createShell();
    shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
    await vi.waitFor(() => expect(shell.store.getState().register?.has_open_register).toBe(true));
    await vi.waitFor(() => expect(shell.store.getState().config).not.toBeNull());
    const area = createExpenses(shell);
    const starting = area.start();
    await vi.waitFor(() => expect(release).not.toBeNull());
    return { shell, area, starting, release: () => release?.() };
  }

  it("an empty warehouse list in the form data falls back to the configuration's", async () => {
    const { shell, area, starting, release } = await started({ categories: [{ id: 2, name: "Listrik" }], warehouses: [] });
    release();
    await starting;
    expect(shell.store.getState().dialogs).toContain("newExpense");
    expect(area.store.getState().warehouses).toEqual([{ id: 1, name: "Gudang Utama" }]);
  });

  it("a form-data answer that arrives after a logout opens nothing for the next cashier", async () => {
    const { shell, area, starting, release } = await started({ warehouses: [{ id: 9, name: "Gudang Lama" }] });
    await shell.actions.logout();
    shell.actions.setSession({ host: "https://t", token: "y", accessToken: freshToken() });
    release();
    await starting;
    expect(shell.store.getState().dialogs).not.toContain("newExpense");
    expect(area.store.getState().warehouses).toEqual([]);
  });
});

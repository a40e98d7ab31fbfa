import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshToken, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { memoryLedger } from "../core/testing/memoryLedger";
import { createShell, type Shell } from "../shell/shellStore";
import { createHeldOrderList, type HeldOrderList } from "./heldOrderList";
import { paymentOf } from "./payment";
import { startClientAgain } from "../core/testing/freshClient";

const order = {
  success: true,
  sale: {
    id: 12,
    customer_id: 5,
    customer: "Budi",
    customer_phone: "0812",
    warehouse_id: 2,
    biller_id: "",
    note: "antar sore",
    staff_note: "",
  },
  items: [{ product_id: 3, product_unit_id: 1, product_name: "Beras", quantity: 2, real_unit_price: 95000, konversi: 1 }],
};

let shell: Shell;
let held: HeldOrderList;
let deleted: string[];

beforeEach(async () => {
  localStorage.clear();
  startClientAgain();
  deleted = [];
  installFakeStore({
    routes: {
      "GET /go-api/pos/config": () =>
        reply(200, {
          success: true,
          data: { user: { username: "kasir" }, warehouses: [{ id: 1 }, { id: 2 }], billers: [{ id: 1 }] },
        }),
      "GET /go-api/pos/open-orders": () => reply(200, { bills: [{ id: 12, suspend_note: "Budi" }, { id: 13 }] }),
      "GET /go-api/pos/open-orders/12": () => reply(200, order),
      "GET /go-api/pos/open-orders/13": () => reply(404, { success: false, message: "Open Order tidak ditemukan." }),
      "DELETE /go-api/pos/open-orders/12": () => {
        deleted.push("12");
        return reply(200, { success: true });
      },
    },
  });
  shell = createShell({ ledger: memoryLedger() });
  held = createHeldOrderList(shell);
  shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
  await vi.waitFor(() => expect(shell.store.getState().config).not.toBeNull());
});
afterEach(() => removeFakeHost());

describe("held orders", () => {
  it("resumes the chosen order with its lines, customer, warehouse (the biller kept when it names none) and notes", async () => {
    await held.openOrders();
    expect(held.store.getState().list).toHaveLength(2);
    await held.resumeOrder();
    const state = shell.store.getState();
    expect([state.heldOrderId, state.customer?.name, state.warehouseId, state.billerId]).toEqual(["12", "Budi", "2", "1"]);
    expect(state.cart.map((l) => [l.displayName, l.qty])).toEqual([["Beras", 2]]);
    expect(paymentOf(shell).store.getState().note).toBe("antar sore");
    expect(state.dialogs).not.toContain("openOrders");
  });

  it("a missing order is told and changes nothing; deleting the resumed order unlinks the cart, which stays", async () => {
    await held.openOrders();
    await held.resumeOrder("13");
    expect(shell.notice.getState().text).toBe("Open Order tidak ditemukan.");
    expect(shell.store.getState().cart).toEqual([]);

    await held.resumeOrder("12");
    held.askDeleteOrder("12");
    await held.confirmDeleteOrder();
    expect(deleted).toEqual(["12"]);
    expect(held.store.getState().list.map((o) => o.id)).toEqual([13]);
    expect([shell.store.getState().heldOrderId, shell.store.getState().cart.length]).toEqual([null, 1]);
    expect(shell.notice.getState().text).toBe("Open Order #12 berhasil dihapus.");
  });
});

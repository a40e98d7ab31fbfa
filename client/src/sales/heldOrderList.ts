// Held orders at run time: the list of open orders (F8), resuming one into
// the cart with its customer, warehouse, biller and notes, and deleting one.
// Holding the cart is the checkout's (payment.ts): it sends the cart as the
// sale does.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { Customer } from "../core/choices";
import { apiDeleteOpenOrder, apiGetOpenOrder, apiListOpenOrders } from "../core/api/sales";
import { failureTextOr } from "../core/failure";
import { text } from "../core/wire";
import type { CommandMap } from "../shell/commands";
import { busyMark } from "../shell/busyMark";
import { perShell } from "../shell/perShell";
import type { Shell } from "../shell/shellStore";
import { resumedLines } from "./checkout";
import { counterOf } from "./counter";
import { paymentOf } from "./payment";

export interface HeldOrderListState {
  loading: boolean;
  list: Record<string, unknown>[];
  active: number;
  busy: boolean;
  deleteTarget: string | null;
}

export interface HeldOrderList {
  store: StoreApi<HeldOrderListState>;
  openOrders(): Promise<void>;
  closeOrders(): void;
  moveOrder(step: number): void;
  setActiveOrder(index: number): void;
  resumeOrder(id?: string): Promise<void>;
  askDeleteOrder(id: string): void;
  confirmDeleteOrder(): Promise<void>;
  cancelDeleteOrder(): void;
  commands(): CommandMap;
  dispose(): void;
}

export const heldOrderListOf = perShell(createHeldOrderList);

export function createHeldOrderList(shell: Shell): HeldOrderList {
  const { actions } = shell;
  const store = createStore<HeldOrderListState>()(() => ({
    loading: false,
    list: [],
    active: 0,
    busy: false,
    deleteTarget: null,
  }));
  const get = store.getState;
  const set = store.setState;
  const shellState = shell.store.getState;
  const counter = counterOf(shell);
  const markBusy = busyMark(store, "busy");
  const releaseKeys = shell.keys.register({
    busy: { openOrders: () => get().busy, deleteOpenOrder: () => get().busy },
    subscribe: store.subscribe,
  });

  const held: HeldOrderList = {
    store,
    async openOrders() {
      const session = shellState().session;
      if (!session) return;
      set({ loading: true, active: 0 });
      actions.openDialog("openOrders");
      try {
        const list = (await apiListOpenOrders(session, 1)).slice(0, 10);
        set({ list, active: 0 });
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Gagal memuat Open Order."));
      } finally {
        set({ loading: false });
      }
    },
    closeOrders() {
      if (!get().busy) actions.closeDialog("openOrders");
    },
    moveOrder(step) {
      const { list, active, busy } = get();
      if (busy || list.length === 0) return;
      set({ active: Math.min(list.length - 1, Math.max(0, active + step)) });
    },
    setActiveOrder: (index) => set({ active: index }),
    async resumeOrder(id) {
      const { list, active, busy } = get();
      const wanted = id ?? text(list[active]?.id);
      const session = shellState().session;
      if (busy || wanted === "" || !session) return;
      await markBusy(async () => {
        try {
          const { sale, items } = await apiGetOpenOrder(session, wanted);
          const orderId = text(sale.id) || wanted;
          const customer: Customer = {
            id: sale.customer_id as Customer["id"],
            name: text(sale.customer) || text(sale.customer_name) || "Customer",
            phone: text(sale.customer_phone),
            payment_term: sale.payment_term ?? "",
          };
          actions.orderResumed({
            orderId,
            lines: resumedLines(orderId, items),
            customer,
            warehouseId: text(sale.warehouse_id),
            billerId: text(sale.biller_id),
          });
          counter.startedOver();
          paymentOf(shell).resumeNotes(text(sale.note), text(sale.staff_note));
          actions.closeDialog("openOrders");
          actions.showNotice(`Open Order #${orderId} dimuat ke cart.`);
          actions.focusProductSearch();
        } catch (failure) {
          actions.showNotice(failureTextOr(failure, "Gagal membuka Open Order."));
        }
      });
    },
    askDeleteOrder(id) {
      if (get().busy) return;
      set({ deleteTarget: id });
      actions.openDialog("deleteOpenOrderConfirm");
    },
    async confirmDeleteOrder() {
      const { deleteTarget: id, busy } = get();
      const session = shellState().session;
      if (busy || id === null || !session) return;
      actions.closeDialog("deleteOpenOrderConfirm");
      set({ deleteTarget: null });
      await markBusy(async () => {
        try {
          await apiDeleteOpenOrder(session, id);
          set({ list: get().list.filter((o) => text(o.id) !== id) });
          set((s) => ({ active: Math.min(s.active, Math.max(0, s.list.length - 1)) }));
          actions.heldOrderDeleted(id);
          actions.showNotice(`Open Order #${id} berhasil dihapus.`);
        } catch (failure) {
          actions.showNotice(failureTextOr(failure, "Gagal menghapus Open Order."));
        }
      });
    },
    cancelDeleteOrder() {
      if (get().busy) return;
      set({ deleteTarget: null });
      actions.closeDialog("deleteOpenOrderConfirm");
    },
    commands: () => ({
      "openOrders.open": () => void held.openOrders(),
      "openOrders.close": () => held.closeOrders(),
      // The arrows and Enter of the dialog, from the key table.
      "openOrders.move": (arg) => held.moveOrder(Number(arg)),
      "openOrders.resume": () => void held.resumeOrder(),
      "deleteOpenOrder.confirm": () => void held.confirmDeleteOrder(),
      "deleteOpenOrder.cancel": () => held.cancelDeleteOrder(),
      "deleteOpenOrderConfirm.close": () => held.cancelDeleteOrder(),
    }),
    dispose: () => releaseKeys(),
  };
  return held;
}

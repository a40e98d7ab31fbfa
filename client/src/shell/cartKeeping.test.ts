import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStore } from "zustand/vanilla";
import type { Customer } from "../core/choices";
import type { CartLine } from "../core/types";
import { cartLine } from "../sales/testing/cartLine";
import { keepCart } from "./cartKeeping";

// The web view's storage backs the snapshots here (no host): what a change
// wrote is what that storage holds.
const host = "https://t";
const stored = () => JSON.parse(localStorage.getItem(`sarivo-pos-cart:${host}`) ?? "null") as { cart: CartLine[] } | null;
const qtys = () => stored()?.cart.map((l) => l.qty);

function start() {
  const store = createStore<{
    session: { host: string } | null;
    cart: CartLine[];
    customer: Customer | null;
    customerRestored: boolean;
  }>()(() => ({ session: { host }, cart: [], customer: null, customerRestored: false }));
  const notices: string[] = [];
  const keeping = keepCart(store, (m) => notices.push(m));
  return { store, keeping, notices };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("keeping the cart", () => {
  it("brings the host's cart back, then writes a stream of changes at least every 250 ms", async () => {
    localStorage.setItem(
      `sarivo-pos-cart:${host}`,
      JSON.stringify({ cart: [cartLine({ id: 1 })], customer: { id: 9, name: "Budi" } }),
    );
    const { store, keeping, notices } = start();
    keeping.hostChanged(host);
    await keeping.restored();
    expect(store.getState()).toMatchObject({ customer: { id: 9 }, customerRestored: true });
    expect(notices).toEqual(["1 item cart dan pelanggan dipulihkan dari penyimpanan lokal."]);
    // A change every 100 ms: the first write comes 250 ms after the first change, not after the last.
    for (const qty of [2, 3, 4, 5]) {
      store.setState((s) => ({ cart: [{ ...s.cart[0], qty } as CartLine] }));
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(qtys()).toEqual([4]);
    await vi.advanceTimersByTimeAsync(250);
    expect(qtys()).toEqual([5]);
  });

  it("a change before the host's cart is read is not written over it; logout writes what waits, nothing after", async () => {
    localStorage.setItem(`sarivo-pos-cart:${host}`, JSON.stringify({ cart: [cartLine({ id: 1 })], customer: null }));
    const { store, keeping } = start();
    keeping.hostChanged(host);
    store.setState({ cart: [] });
    await keeping.restored();
    await vi.advanceTimersByTimeAsync(300);
    expect(qtys()).toEqual([1]);
    store.setState({ cart: [cartLine({ id: 2, qty: 5 })] });
    keeping.stop();
    store.setState({ cart: [] });
    await vi.advanceTimersByTimeAsync(300);
    expect(qtys()).toEqual([5]);
  });

  it("a write the caller takes over drops the waiting change; one it gives back is written again", async () => {
    const { store, keeping } = start();
    keeping.hostChanged(host);
    await keeping.restored();
    store.setState({ cart: [cartLine({ id: 1, qty: 7 })] });
    keeping.takeOver();
    await vi.advanceTimersByTimeAsync(300);
    expect(stored()).toBeNull();
    keeping.giveBack();
    await vi.advanceTimersByTimeAsync(300);
    expect(qtys()).toEqual([7]);
  });

  it("a failed write is told and the cart stays; a sale still takes the whole cart, and what it could not write is written the usual way", async () => {
    const { store, keeping, notices } = start();
    expect(await keeping.takeCart()).toBeNull(); // no host's cart kept yet
    keeping.hostChanged(host);
    await keeping.restored();
    const full = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("disk full");
    });
    store.setState({ cart: [cartLine({ id: 1, qty: 2 })] });
    await vi.advanceTimersByTimeAsync(300);
    full.mockRestore();
    expect(notices).toEqual(["Gagal menyimpan cart lokal: disk full"]);
    expect(store.getState().cart).toHaveLength(1);
    // Nothing waits any more, yet the disk is behind: the sale takes the cart as it stands.
    const taken = await keeping.takeCart();
    expect(taken).toMatchObject({ host, cart: [{ qty: 2 }] });
    await vi.advanceTimersByTimeAsync(300);
    expect(stored()).toBeNull(); // taken over: the sale writes it
    if (taken) keeping.putBack(taken);
    await vi.advanceTimersByTimeAsync(300);
    expect(qtys()).toEqual([2]);
  });
});

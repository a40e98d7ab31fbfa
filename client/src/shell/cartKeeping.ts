// Keeping the cart on disk: one snapshot per store host, holding the lines
// and the customer. Saving is off while the host changes and its snapshot is
// read, and whenever there is no host. A change is written 250 ms later, and
// a stream of changes still every 250 ms: a crash loses at most that much.
import type { StoreApi } from "zustand/vanilla";
import type { Customer } from "../core/choices";
import { failureTextOr } from "../core/failure";
import { readCartSnapshot, writeCartSnapshot } from "../core/localStore";
import type { KeptCart } from "../core/intents";
import type { CartLine } from "../core/types";
import { text } from "../core/wire";

/** The cart is written this long after a change (and never later than this after the first unsaved one). */
export const cartSaveMs = 250;

interface KeptState {
  session: { host: string } | null;
  cart: CartLine[];
  customer: Customer | null;
  customerRestored: boolean;
}

export interface CartKeeping {
  /** Writes what the old host had not written yet, then brings the new host's cart and customer back. */
  hostChanged(host: string): void;
  /** Settles when the current host's snapshot has been read (and applied). */
  restored(): Promise<void>;
  /** Writes a waiting change now. */
  saveNow(): Promise<void>;
  /**
   * The cart as it stands, for the caller to write with its own record (a
   * waiting change is taken over; a write already on its way comes first);
   * null while no host's cart is kept.
   */
  takeCart(): Promise<KeptCart | null>;
  /** The caller could not write the cart it took: it is written the usual way. */
  putBack(cart: KeptCart): void;
  /** No host any more (logout): a waiting change is written, nothing after it. */
  stop(): void;
  /** The caller writes the cart itself now (with the end of an intent): a waiting change is dropped. */
  takeOver(): void;
  /** The caller's write failed: the cart in memory is written again the usual way. */
  giveBack(): void;
}

export function keepCart<S extends KeptState>(store: StoreApi<S>, showNotice: (message: string) => void): CartKeeping {
  let savingHost = "";
  let unsaved: { host: string; cart: CartLine[]; customer: Customer | null } | null = null;
  let saveTimer: ReturnType<typeof setTimeout> | undefined;
  let firstUnsavedAt = 0;
  let restoring: Promise<void> = Promise.resolve();

  let writing: Promise<void> = Promise.resolve();

  const write = (kept: KeptCart): Promise<void> => {
    writing = writeCartSnapshot(kept.host, kept.cart, kept.customer).catch((failure: unknown) =>
      showNotice(`Gagal menyimpan cart lokal: ${failureTextOr(failure, "SQLite error")}`),
    );
    return writing;
  };
  const writeUnsaved = (): Promise<void> => {
    clearTimeout(saveTimer);
    const pending = unsaved;
    unsaved = null;
    return pending ? write(pending) : writing;
  };
  const scheduleSave = (state: KeptState) => {
    const now = Date.now();
    if (!unsaved) firstUnsavedAt = now;
    unsaved = { host: savingHost, cart: state.cart, customer: state.customer };
    clearTimeout(saveTimer);
    saveTimer = setTimeout(writeUnsaved, Math.max(0, Math.min(cartSaveMs, firstUnsavedAt + cartSaveMs - now)));
  };
  const dropWaiting = () => {
    clearTimeout(saveTimer);
    unsaved = null;
  };
  const rewrite = () => {
    if (savingHost !== "") scheduleSave(store.getState());
  };
  store.subscribe((now, before) => {
    if (savingHost !== "" && (now.cart !== before.cart || now.customer !== before.customer)) scheduleSave(now);
  });

  return {
    hostChanged(host) {
      void writeUnsaved();
      savingHost = "";
      restoring = (async () => {
        const snapshot = await readCartSnapshot<CartLine, Customer>(host);
        if ((store.getState().session?.host ?? "") !== host) return;
        const back = snapshot.customer && text(snapshot.customer.id) !== "" ? snapshot.customer : null;
        store.setState({
          cart: snapshot.cart,
          customerRestored: back !== null,
          ...(back ? { customer: back } : {}),
        } as Partial<S>);
        savingHost = host;
        if (snapshot.cart.length > 0) {
          showNotice(`${snapshot.cart.length} item cart dan pelanggan dipulihkan dari penyimpanan lokal.`);
        }
      })();
    },
    restored: () => restoring,
    saveNow: writeUnsaved,
    async takeCart() {
      await writing;
      if (savingHost === "") return null;
      dropWaiting();
      // Always the whole cart: a timed write that failed has left no waiting change, yet the disk is behind.
      const { cart, customer } = store.getState();
      return { host: savingHost, cart, customer };
    },
    putBack(cart) {
      if (savingHost !== "") rewrite();
      else void write(cart);
    },
    stop() {
      void writeUnsaved();
      savingHost = "";
    },
    takeOver: dropWaiting,
    giveBack: rewrite,
  };
}

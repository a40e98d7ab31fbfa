// Sales made while the store could not be reached. Each is kept on this
// computer with the request it will send and the key it will send it under,
// and goes to the store oldest first, one at a time, byte for byte, until
// the store's answer says what became of it.
import type { StoredSale } from "./api/sales";
import { failureTextOr, statusKind, storeFailureOf } from "./failure";

/**
 * pending: not yet known to the store; sent: stored there; refused: turned
 * down; check: the key was used with another body; reloaded: a refused sale
 * whose lines went back into the cart, to be sold again as a new sale;
 * checked: a refused or checked one its cashier has looked into and settled
 * by hand (it stays listed, no longer counted).
 */
export type OutboxState = "pending" | "sent" | "refused" | "check" | "reloaded" | "checked";

export interface OutboxSale {
  /** The store host and the cashier who made the sale ("host::user"). */
  owner: string;
  /** OFF-{device}-{yyyyMMdd}-{n}: the receipt's number until the store gives its own. */
  localNumber: string;
  key: string;
  /** The sale request exactly as it will be sent, without its key. */
  request: unknown;
  /** What the temporary receipt showed (lines, payments, customer). */
  receipt: unknown;
  /** When it was sold (ms). */
  at: number;
  state: OutboxState;
  /** The store's reference once stored. */
  reference: string;
  /** The store's sale id once stored, for the official receipt. */
  saleId: string;
  /** The store's text for a refusal or a used key. */
  message: string;
}

export const outboxStateText: Readonly<Record<OutboxState, string>> = {
  pending: "Belum terkirim",
  sent: "Terkirim",
  refused: "Ditolak",
  check: "Perlu dicek",
  reloaded: "Dimuat ke keranjang",
  checked: "Sudah dicek",
};

/** Counts as unsent: a sale the store does not hold and the cashier has not taken back into the cart. */
export const isUnsent = (sale: Pick<OutboxSale, "state">): boolean =>
  sale.state !== "sent" && sale.state !== "reloaded" && sale.state !== "checked";

/** What its own cashier may settle by hand once looked into: a refused sale, or one whose key the store knows with another body. */
export const canMarkChecked = (sale: Pick<OutboxSale, "state">): boolean => sale.state === "refused" || sale.state === "check";

export const offlineBandText = "Mode offline — penjualan disimpan di komputer ini dan dikirim otomatis saat toko tersambung.";
export const pendingReceiptText = "Nomor nota resmi menyusul setelah tersinkron.";
export const unsentRegisterText = (n: number) => `Masih ada ${n} penjualan offline yang belum terkirim.`;
export const outboxUnreadText = "Daftar penjualan offline gagal dibaca; kasir belum dapat ditutup. Coba lagi.";

/**
 * Whether a failed store call means the store could not be reached: no
 * connection, a time-out, a gateway's 502/503/504. An answer that could not
 * be read came from a store that is there (the outcome is unknown), and a
 * refusal, an expired sign-in or a fault never mean it either.
 */
export function isUnreachable(failure: unknown): boolean {
  const { kind, status } = storeFailureOf(failure);
  // A gateway's error page is seldom JSON: its status says it all.
  return kind === "unreachable" || statusKind(status) === "unreachable";
}

/** yyyyMMdd of a local time. */
export function localDay(at: number): string {
  const d = new Date(at);
  return `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, "0")}${String(d.getDate()).padStart(2, "0")}`;
}

/** The next local number of a device on a day, after the ones already used. */
export function nextLocalNumber(device: string, at: number, used: readonly string[]): string {
  const prefix = `OFF-${device}-${localDay(at)}-`;
  let last = 0;
  for (const number of used) {
    if (!number.startsWith(prefix)) continue;
    const n = Number(number.slice(prefix.length));
    if (Number.isInteger(n) && n > last) last = n;
  }
  return `${prefix}${last + 1}`;
}

/** A short device name for local numbers: the last eight letters and digits of the device id (its random part), upper case. */
export function deviceTag(deviceId: string): string {
  return (
    deviceId
      .replace(/[^0-9a-z]/gi, "")
      .slice(-8)
      .toUpperCase() || "PC"
  );
}

export interface OutboxStore {
  /** The host's outbox sales of every cashier, oldest first. */
  list(host: string): Promise<OutboxSale[]>;
  /** A sale's new state, reference, sale id and message. */
  update(sale: OutboxSale): Promise<void>;
}

/** What one send did to a sale, and whether the round goes on. */
export type SendStep =
  | { next: "go-on"; sale: OutboxSale }
  /** The outcome is not known: the sale stays pending and the round stops. */
  | { next: "stop"; sale: OutboxSale }
  /** The sign-in was refused: sending waits for the cashier to sign in again. */
  | { next: "pause"; sale: OutboxSale };

/** The state a send leaves a sale in. */
export async function sendOne(sale: OutboxSale, send: (request: unknown, key: string) => Promise<StoredSale>): Promise<SendStep> {
  let stored: StoredSale;
  try {
    stored = await send(sale.request, sale.key);
  } catch (caught) {
    const failure = storeFailureOf(caught);
    switch (failure.kind) {
      case "expired":
        return { next: "pause", sale };
      case "refused":
        return { next: "go-on", sale: { ...sale, state: "refused", message: failureTextOr(failure, "Ditolak oleh toko.") } };
      case "faulted":
        // The key is known with another body: the cashier checks which one the store holds.
        if (failure.status === 409) {
          return {
            next: "go-on",
            sale: { ...sale, state: "check", message: failureTextOr(failure, "Kunci transaksi sudah dipakai.") },
          };
        }
        return { next: "stop", sale };
      default:
        return { next: "stop", sale };
    }
  }
  return { next: "go-on", sale: { ...sale, state: "sent", message: "", reference: stored.reference, saleId: stored.saleId } };
}

export type RoundEnd = "done" | "stopped" | "paused" | "failed";

export interface OutboxSender {
  /** Sends the owner's pending sales; a round already running is joined. */
  round(): Promise<RoundEnd>;
  /** Sending waits for a new sign-in. */
  paused(): boolean;
  /** A new sign-in: sending may go on. */
  resume(): void;
}

export interface SenderOptions {
  store: OutboxStore;
  /** The signed-in owner and host, or null when no one is signed in. */
  who(): { owner: string; host: string } | null;
  send(request: unknown, key: string): Promise<StoredSale>;
  /** Told after each change of a sale. */
  changed(sale: OutboxSale): void;
}

export function createOutboxSender(options: SenderOptions): OutboxSender {
  let running: Promise<RoundEnd> | null = null;
  let pausedNow = false;

  const runRound = async (): Promise<RoundEnd> => {
    const who = options.who();
    if (who === null || pausedNow) return pausedNow ? "paused" : "done";
    let sales: OutboxSale[];
    try {
      sales = await options.store.list(who.host);
    } catch {
      return "failed";
    }
    for (const sale of sales) {
      if (sale.owner !== who.owner || sale.state !== "pending") continue;
      // The cashier changed while the round ran: another's sales are not sent under this session.
      if (options.who()?.owner !== who.owner) return "stopped";
      const step = await sendOne(sale, options.send);
      if (step.sale !== sale) {
        try {
          await options.store.update(step.sale);
        } catch {
          return "failed";
        }
        options.changed(step.sale);
      }
      if (step.next === "pause") {
        pausedNow = true;
        return "paused";
      }
      if (step.next === "stop") return "stopped";
    }
    return "done";
  };

  return {
    round() {
      running ??= runRound().finally(() => {
        running = null;
      });
      return running;
    },
    paused: () => pausedNow,
    resume() {
      pausedNow = false;
    },
  };
}

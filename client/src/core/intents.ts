// Money and goods move exactly once. Every call that moves them is an
// intent: its kind, its key, a digest of exactly what is sent and what it
// acts on. The intent is on disk before the request leaves, is sent again
// under the same key while nothing changed, and goes only when its outcome
// is known: a success made durable, or the store's definite refusal.
import { failureTextOr, storeFailureOf, type StoreFailure } from "./failure";
import { idempotencyKey } from "./transport";
import { sha256Hex } from "./sha256";

export type IntentKind =
  "sale" | "hold" | "customer" | "register-open" | "register-add-cash" | "register-close" | "expense" | "sale-payment";

export const intentKeyPrefixes: Readonly<Record<IntentKind, string>> = {
  sale: "desktop-sale-",
  hold: "desktop-hold-",
  customer: "desktop-customer-",
  "register-open": "desktop-register-open-",
  "register-add-cash": "desktop-register-add-cash-",
  "register-close": "desktop-register-close-",
  expense: "desktop-expense-",
  "sale-payment": "desktop-sale-payment-",
};

export interface Intent {
  /** Whose it is: the store host and the cashier ("host::user"). */
  owner: string;
  kind: IntentKind;
  key: string;
  /** What it acts on: a sale's cart lines, a dialog's opening. */
  subject: string;
  /** SHA-256 of the request as sent. */
  digest: string;
  /** The request itself, so that it can be sent again unchanged. */
  request: unknown;
  at: number;
  /** Another cashier went on past it knowingly: its owner is asked, never sends it again by default. */
  overtakenBy?: string;
}

/**
 * Whether two subjects name something in common: a cart's lines are one
 * per line ("\n" between them), so a sale of part of a cart, or of a cart
 * that grew since, acts on the same goods.
 */
export function sharesSubject(a: string, b: string): boolean {
  if (a === "" || b === "") return false;
  const lines = new Set(a.split("\n"));
  return b.split("\n").some((line) => lines.has(line));
}

/** How a stored intent stands to the one about to be sent. */
export function matchIntent(stored: Intent | null, subject: string, digest: string): "none" | "same" | "other" {
  if (stored === null) return "none";
  return stored.subject === subject && stored.digest === digest ? "same" : "other";
}

/**
 * The outcome of a call that failed: only the store's definite refusal
 * (what a call's reading of a 2xx answer refuses, or 400/404/413/422) is
 * one; a refused sign-in, a fault, no answer or an unreadable one leave it
 * unknown, since an earlier attempt under the same key may be stored.
 */
export function failureOutcome(failure: unknown): "refused" | "unknown" {
  return storeFailureOf(failure).kind === "refused" ? "refused" : "unknown";
}

export function intentDigest(request: unknown): string {
  return sha256Hex(JSON.stringify(request));
}

/** A store host's cart as it is kept on disk. */
export interface KeptCart {
  host: string;
  cart: unknown[];
  customer: unknown;
}

/** The kept cart, which a money call writes with its intent. */
export interface CartWrite {
  /** The cart as it stands, taken over from its usual writes; null when none is kept. */
  take(): Promise<KeptCart | null>;
  /** Writing it with the intent failed: it is written the usual way. */
  putBack(cart: KeptCart): void;
}

export interface IntentLedger {
  read(owner: string, kind: IntentKind): Promise<Intent | null>;
  /** Fails when the intent cannot be kept; then nothing may be sent. A cart given goes in the same transaction. */
  write(intent: Intent, cart?: KeptCart | null): Promise<void>;
  /** Forgets this very intent (not a newer one of the same kind). */
  drop(intent: Intent): Promise<void>;
  /** Every cashier's intents of a kind that act on this subject, or on part of it (see sharesSubject). */
  withSubject(kind: IntentKind, subject: string): Promise<Intent[]>;
  /** A stored sale: the host's emptied cart written and the sale's intent forgotten, both or neither. */
  finishSale(host: string, cart: unknown[], customer: unknown, intent: Intent): Promise<void>;
  /** Another cashier went on past this intent. */
  overtake(intent: Intent, by: string): Promise<void>;
  /** The intents and outbox rows kept under one owner name move to another (an owner only known later). */
  reown(from: string, to: string): Promise<void>;
}

export type IntentResult<T = unknown> =
  /** `earlier`: the intent is an earlier attempt sent again, not the operation at hand. */
  | { status: "success"; answer: T; intent: Intent; earlier: boolean }
  | { status: "refused" | "unknown"; failure: StoreFailure; intent: Intent; earlier: boolean }
  /** An earlier attempt of this kind whose outcome is not known stands in the way. */
  | { status: "conflict"; stored: Intent }
  /** A request of this kind is already on its way. */
  | { status: "busy" }
  /** The intent could not be kept locally: nothing was sent. */
  | { status: "unsaved"; failure: unknown };

export interface IntentCall<T = unknown> {
  owner: string;
  kind: IntentKind;
  subject: string;
  /** What is sent; the digest is taken of its JSON text. */
  request: unknown;
  /** The store call: what it gives is a success; it fails with a StoreFailure whose kind tells the outcome. */
  send(request: unknown, key: string): Promise<T>;
  /** What to do with a stored intent that is not this one: ask (the default), send it unchanged, or set it aside for this one. */
  earlier?: "ask" | "resend" | "replace";
  /** The cart this call sends: written with the intent, in one transaction, before the request. */
  cart?: CartWrite;
  /** Makes the state a success produced durable and forgets the intent with it; by default it is only forgotten. */
  settle?(intent: Intent, answer: T): Promise<void>;
}

export const unsavedText = "Transaksi tidak dikirim: catatan lokal transaksi gagal disimpan.";
export const maybeStoredText = "Transaksi sebelumnya mungkin sudah tersimpan di toko.";

export interface Intents {
  run<T>(call: IntentCall<T>): Promise<IntentResult<T>>;
  /** The stored intent of a kind, or null. */
  stored(owner: string, kind: IntentKind): Promise<Intent | null>;
  /** The cashier set the stored intent aside knowingly. */
  abandon(intent: Intent): Promise<void>;
  /** This cashier went on past another cashier's intent: its owner is asked about it, not offered to resend it blindly. */
  overtake(intent: Intent, by: string): Promise<void>;
  inFlight(owner: string, kind: IntentKind): boolean;
  /** Intents of other cashiers of the same store host acting on this subject (a cart is the host's, not the cashier's). */
  othersOn(owner: string, kind: IntentKind, subject: string): Promise<Intent[]>;
}

/** The store host part of an owner ("host::user"). */
export function ownerHost(owner: string): string {
  const at = owner.lastIndexOf("::");
  return at < 0 ? owner : owner.slice(0, at);
}

export function createIntents(ledger: IntentLedger, newKey: (prefix: string) => string = idempotencyKey): Intents {
  const sending = new Set<string>();
  const slot = (owner: string, kind: IntentKind) => `${owner}\n${kind}`;

  const deliver = async <T>(call: IntentCall<T>, intent: Intent, earlier: boolean): Promise<IntentResult<T>> => {
    let answer: T;
    try {
      answer = await call.send(intent.request, intent.key);
    } catch (caught) {
      const failure = storeFailureOf(caught);
      const outcome = failureOutcome(failure);
      if (outcome === "refused") await ledger.drop(intent).catch(() => undefined);
      return { status: outcome, failure, intent, earlier };
    }
    // Money moved: whatever the local store does next, this is a success.
    // Only a durable settlement forgets the intent.
    await (call.settle ?? ((done) => ledger.drop(done)))(intent, answer).catch(() => undefined);
    return { status: "success", answer, intent, earlier };
  };

  return {
    async run<T>(call: IntentCall<T>): Promise<IntentResult<T>> {
      const at = slot(call.owner, call.kind);
      if (sending.has(at)) return { status: "busy" };
      sending.add(at);
      try {
        let stored: Intent | null;
        try {
          stored = await ledger.read(call.owner, call.kind);
        } catch (failure) {
          return { status: "unsaved", failure };
        }
        const digest = intentDigest(call.request);
        const match = matchIntent(stored, call.subject, digest);
        const earlier = call.earlier ?? "ask";
        // One another cashier went past is never sent again without the question, even unchanged.
        const ask = match === "other" || (match === "same" && stored?.overtakenBy !== undefined);
        if (stored !== null && ask && earlier === "ask") return { status: "conflict", stored };
        const intent: Intent =
          stored !== null && (match === "same" || earlier === "resend")
            ? stored
            : {
                owner: call.owner,
                kind: call.kind,
                key: newKey(intentKeyPrefixes[call.kind]),
                subject: call.subject,
                digest,
                request: call.request,
                at: Date.now(),
              };
        let cart: KeptCart | null = null;
        try {
          cart = (await call.cart?.take()) ?? null;
          // One transaction: the intent and the cart it sends.
          if (intent !== stored || cart !== null) await ledger.write(intent, cart);
        } catch (failure) {
          if (cart !== null) call.cart?.putBack(cart);
          return { status: "unsaved", failure };
        }
        // Sent again as it was, it answers for itself, never for the operation at hand.
        return await deliver(call, intent, intent === stored && match !== "same");
      } finally {
        sending.delete(at);
      }
    },
    async stored(owner, kind) {
      try {
        return await ledger.read(owner, kind);
      } catch {
        return null;
      }
    },
    abandon: (intent) => ledger.drop(intent),
    overtake: (intent, by) => ledger.overtake(intent, by),
    inFlight: (owner, kind) => sending.has(slot(owner, kind)),
    async othersOn(owner, kind, subject) {
      if (subject === "") return [];
      try {
        const all = await ledger.withSubject(kind, subject);
        return all.filter((i) => i.owner !== owner && ownerHost(i.owner) === ownerHost(owner));
      } catch {
        return [];
      }
    },
  };
}

/** The text to show for a result that is not a success. */
export function intentFailureText(result: IntentResult, fallback: string): string {
  switch (result.status) {
    case "refused":
    case "unknown": {
      const said = failureTextOr(result.failure, fallback);
      // Not a failure the cashier may take for granted: the store may hold it.
      return result.status === "unknown" ? `${said} ${maybeStoredText}` : said;
    }
    case "unsaved":
      return `${unsavedText} ${failureTextOr(result.failure, "")}`.trim();
    case "conflict":
      return maybeStoredText;
    default:
      return "";
  }
}

// Intents kept in memory, for tests of the rules above the local store.
import { sharesSubject, type Intent, type IntentLedger, type KeptCart } from "../intents";

export function memoryLedger(): IntentLedger & {
  rows: Map<string, Intent>;
  carts: Map<string, unknown[]>;
  failWrites: boolean;
} {
  const rows = new Map<string, Intent>();
  const carts = new Map<string, unknown[]>();
  const slot = (owner: string, kind: string) => `${owner}|${kind}`;
  const ledger = {
    rows,
    carts,
    failWrites: false,
    read: (owner: string, kind: Intent["kind"]) => Promise.resolve(rows.get(slot(owner, kind)) ?? null),
    write(intent: Intent, cart?: KeptCart | null) {
      if (ledger.failWrites) return Promise.reject(new Error("disk I/O error"));
      const fresh = { ...intent };
      delete fresh.overtakenBy;
      rows.set(slot(intent.owner, intent.kind), fresh);
      if (cart) carts.set(cart.host, cart.cart);
      return Promise.resolve();
    },
    drop(intent: Intent) {
      if (rows.get(slot(intent.owner, intent.kind))?.key === intent.key) rows.delete(slot(intent.owner, intent.kind));
      return Promise.resolve();
    },
    withSubject: (kind: Intent["kind"], subject: string) =>
      Promise.resolve([...rows.values()].filter((i) => i.kind === kind && sharesSubject(i.subject, subject))),
    overtake(intent: Intent, by: string) {
      const kept = rows.get(slot(intent.owner, intent.kind));
      if (kept?.key === intent.key) rows.set(slot(intent.owner, intent.kind), { ...kept, overtakenBy: by });
      return Promise.resolve();
    },
    reown(from: string, to: string) {
      for (const [at, intent] of [...rows]) {
        if (intent.owner !== from || rows.has(slot(to, intent.kind))) continue;
        rows.delete(at);
        rows.set(slot(to, intent.kind), { ...intent, owner: to });
      }
      return Promise.resolve();
    },
    finishSale(host: string, cart: unknown[], _customer: unknown, intent: Intent) {
      if (ledger.failWrites) return Promise.reject(new Error("disk I/O error"));
      carts.set(host, cart);
      return ledger.drop(intent);
    },
  };
  return ledger;
}

// A cached catalog from its stored text to the list the layer shows, parsed
// in a worker so that a big catalog costs the page's frames nothing: the text
// goes to the worker part by part as it is read, and is never whole on the
// page. Where there is no worker (tests, a web view without one) it is
// parsed here.
import { isRecord } from "../core/wire";
import type { CatalogAnswer, CatalogRequest } from "./catalogWorker";
import { haystackOf, indexCatalog, orderCatalog, type Indexed, type Product } from "./products";

/** A list ready to show: as the server sent it, in catalog order, and indexed for the filter. */
export interface PreparedCatalog {
  products: readonly Product[];
  index: readonly Indexed[];
}

export const emptyCatalog: PreparedCatalog = { products: [], index: [] };

/** How long a worker may take for one catalog before it is parsed here instead. */
export const workerDeadlineMs = 20000;

/** Index entries built per task on the page: a few milliseconds each, so frames go on between them. */
export const indexSliceSize = 5000;

/** Order and index worked out on the page (a list from the store, or no worker). */
export function prepareCatalog(products: readonly Product[]): PreparedCatalog {
  return { products, index: indexCatalog(orderCatalog(products)) };
}

function prepareHere(text: string): PreparedCatalog {
  try {
    const list: unknown = JSON.parse(text);
    return prepareCatalog(Array.isArray(list) ? (list.filter(isRecord) as Product[]) : []);
  } catch {
    return emptyCatalog;
  }
}

let requests = 0;

/** Hands each part of a stored text to `each`, in order. */
export type ReadParts = (each: (part: string) => void) => Promise<void>;

function prepareInWorker(read: ReadParts, reading: { done?: Promise<void> }): Promise<PreparedCatalog> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./catalogWorker.ts", import.meta.url), { type: "module" });
    const id = ++requests;
    const products: Product[] = [];
    const haystacks: string[] = [];
    let settled = false;
    const end = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(deadline);
      worker.terminate();
      outcome();
    };
    const deadline = setTimeout(() => end(() => reject(new Error("catalog worker timed out"))), workerDeadlineMs);
    worker.onerror = (event) => {
      event.preventDefault();
      end(() => reject(new Error(event.message || "catalog worker failed")));
    };
    worker.onmessage = (event: MessageEvent<CatalogAnswer>) => {
      const answer = event.data;
      if (answer.id !== id) return;
      if ("slice" in answer) {
        for (const p of answer.slice) products.push(p);
        for (const h of answer.haystacks) haystacks.push(h);
      } else if ("failed" in answer) {
        end(() => resolve(emptyCatalog));
      } else {
        const { order } = answer;
        // The worker's part is done: its deadline no longer runs while the page builds the index.
        clearTimeout(deadline);
        worker.terminate();
        if (order.length !== products.length || order.some((at) => at < 0 || at >= products.length)) {
          end(() => reject(new Error("catalog worker answered an order that does not fit its list")));
          return;
        }
        const index: Indexed[] = new Array<Indexed>(order.length);
        let n = 0;
        const build = () => {
          if (settled) return;
          for (const stop = Math.min(order.length, n + indexSliceSize); n < stop; n += 1) {
            const at = order[n] as number;
            const product = products[at] as Product;
            index[n] = { product, haystack: haystacks[at] ?? haystackOf(product) };
          }
          if (n < order.length) setTimeout(build, 0);
          else end(() => resolve({ products, index }));
        };
        build();
      }
    };
    const post = (request: CatalogRequest) => worker.postMessage(request);
    reading.done = read((part) => post({ id, part }));
    reading.done.then(
      () => post({ id, end: true }),
      (failure: unknown) => end(() => reject(new ReadFailure(failure))),
    );
  });
}

/** The stored text could not be read: no worker would do better. */
class ReadFailure {
  constructor(readonly cause: unknown) {}
}

/**
 * The cached catalog read part by part (none at all: an empty list) as a
 * list to show; unreadable text is an empty list. A failed read fails.
 */
export async function prepareCatalogParts(read: ReadParts): Promise<PreparedCatalog> {
  if (typeof Worker !== "undefined") {
    const reading: { done?: Promise<void> } = {};
    try {
      return await prepareInWorker(read, reading);
    } catch (failure) {
      if (failure instanceof ReadFailure) throw failure.cause;
      // The worker failed: the text is read again and parsed here (the page
      // keeps no copy of a list the worker parses).
      if (reading.done) await reading.done.catch(() => undefined);
    }
  }
  const kept: string[] = [];
  await read((part) => kept.push(part));
  return kept.length === 0 ? emptyCatalog : prepareHere(kept.join(""));
}

/** The cached catalog's text ("" for none) as a list to show; unreadable text is an empty list. */
export function prepareCatalogText(text: string): Promise<PreparedCatalog> {
  return prepareCatalogParts(async (each) => {
    if (text !== "") each(text);
  });
}

// A cached catalog from its stored text to the list the layer shows, parsed
// in a worker so that a big catalog costs the page's frames nothing; where
// there is no worker (tests, a web view without one) it is parsed here.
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

function prepareInWorker(text: string): Promise<PreparedCatalog> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./catalogWorker.ts", import.meta.url), { type: "module" });
    const id = ++requests;
    const products: Product[] = [];
    const end = (outcome: () => void) => {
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
      } else if ("failed" in answer) {
        end(() => resolve(emptyCatalog));
      } else {
        const index: Indexed[] = new Array<Indexed>(answer.order.length);
        answer.order.forEach((at, n) => {
          const product = products[at] as Product;
          index[n] = { product, haystack: answer.haystacks[at] ?? haystackOf(product) };
        });
        end(() => resolve({ products, index }));
      }
    };
    const request: CatalogRequest = { id, text };
    worker.postMessage(request);
  });
}

/** The cached catalog's text ("" for none) as a list to show; unreadable text is an empty list. */
export async function prepareCatalogText(text: string): Promise<PreparedCatalog> {
  if (text === "") return emptyCatalog;
  if (typeof Worker === "undefined") return prepareHere(text);
  try {
    return await prepareInWorker(text);
  } catch {
    return prepareHere(text);
  }
}

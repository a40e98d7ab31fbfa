// Reads a cached catalog's JSON text away from the page's thread. The text
// comes in parts, as the page reads it from the local store; the list goes
// back in slices, each its own message with the slice's filter texts, so the
// page can draw between them; then the catalog order, worked out here too.
import { catalogOrder, haystackOf, type Product } from "./products";

/** A part of the text, in order; then the end, which starts the work. */
export type CatalogRequest = { id: number; part: string } | { id: number; end: true };

export type CatalogAnswer =
  { id: number; slice: Product[]; haystacks: string[] } | { id: number; order: Int32Array } | { id: number; failed: string };

/** Products per message: a few milliseconds of the page's time each. */
export const sliceSize = 1000;

type Post = (message: CatalogAnswer, transfer?: Transferable[]) => void;

/** One worker's requests: parts are kept until the end, then the text is parsed and answered through `post`. */
export function catalogWork(post: Post): (request: CatalogRequest) => void {
  const texts = new Map<number, string[]>();
  return (request) => {
    const { id } = request;
    if ("part" in request) {
      const parts = texts.get(id) ?? [];
      parts.push(request.part);
      texts.set(id, parts);
      return;
    }
    const text = (texts.get(id) ?? []).join("");
    texts.delete(id);
    let list: unknown;
    try {
      list = JSON.parse(text);
    } catch (failure) {
      post({ id, failed: String(failure) });
      return;
    }
    const products = (Array.isArray(list) ? list : []).filter(
      (p): p is Product => typeof p === "object" && p !== null && !Array.isArray(p),
    );
    for (let at = 0; at < products.length; at += sliceSize) {
      const slice = products.slice(at, at + sliceSize);
      post({ id, slice, haystacks: slice.map(haystackOf) });
    }
    const order = Int32Array.from(catalogOrder(products));
    post({ id, order }, [order.buffer]);
  };
}

// Only inside a worker: the module is also imported by tests.
const workerScope = (globalThis as { WorkerGlobalScope?: abstract new () => unknown }).WorkerGlobalScope;
if (workerScope !== undefined && globalThis instanceof workerScope) {
  const scope = self as unknown as {
    onmessage: ((event: MessageEvent<CatalogRequest>) => void) | null;
    postMessage: Post;
  };
  const work = catalogWork((message, transfer) => scope.postMessage(message, transfer));
  scope.onmessage = (event) => work(event.data);
}

// Reads a cached catalog's JSON text away from the page's thread. The list
// comes back in slices, each its own message, so the page can draw between
// them; then the catalog order and the filter texts, worked out here too.
import { catalogOrder, haystackOf, type Product } from "./products";

export interface CatalogRequest {
  id: number;
  text: string;
}

export type CatalogAnswer =
  { id: number; slice: Product[] } | { id: number; order: Int32Array; haystacks: string[] } | { id: number; failed: string };

/** Products per message: a few milliseconds of the page's time each. */
export const sliceSize = 1000;

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<CatalogRequest>) => void) | null;
  postMessage(message: CatalogAnswer, transfer?: Transferable[]): void;
};

scope.onmessage = (event) => {
  const { id, text } = event.data;
  let list: unknown;
  try {
    list = JSON.parse(text);
  } catch (failure) {
    scope.postMessage({ id, failed: String(failure) });
    return;
  }
  const products = (Array.isArray(list) ? list : []).filter(
    (p): p is Product => typeof p === "object" && p !== null && !Array.isArray(p),
  );
  for (let at = 0; at < products.length; at += sliceSize) scope.postMessage({ id, slice: products.slice(at, at + sliceSize) });
  const order = Int32Array.from(catalogOrder(products));
  scope.postMessage({ id, order, haystacks: products.map(haystackOf) }, [order.buffer]);
};

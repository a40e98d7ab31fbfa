// Product rows and catalog records as the counter shows them: price, stock,
// thumbnail address, and the catalog's filter and order.
import { num, text } from "../core/wire";
import { firstPresent } from "./cart";

export type Product = Record<string, unknown>;

export const priceOf = (p: Product): number => num(firstPresent(0, p.unit_price, p.price));
export const stockOf = (p: Product): number => num(firstPresent(0, p.available_stock, p.quantity));
export const codeOf = (p: Product): string => text(firstPresent("", p.code, p.product_code));

/** A row or card is one product in one unit. */
export const productKey = (p: Product): string => `${text(p.id)}|${text(p.product_unit_code)}`;

/** The letter shown under (or instead of) a thumbnail. */
export function initialOf(p: Product): string {
  const name = text(firstPresent("P", p.name, p.product_name));
  return (name.trim()[0] ?? "P").toUpperCase();
}

const srcAttribute = /src\s*=\s*(?:"([^"]*)"|'([^']*)')/i;

// A product record never changes in place (a new list brings new records),
// so its thumbnail address is worked out once per record and host.
const addresses = new WeakMap<Product, { host: string; url: string }>();

/** `thumbnailUrl`, remembered per record. */
export function thumbnailOf(p: Product, host: string): string {
  const known = addresses.get(p);
  if (known?.host === host) return known.url;
  const url = thumbnailUrl(p, host);
  addresses.set(p, { host, url });
  return url;
}

/** The small thumbnail's address on the store host, or "" when the product has none. */
export function thumbnailUrl(p: Product, host: string): string {
  const source = text(firstPresent("", p.image_url, p.image)).trim();
  if (source === "" || host === "") return "";
  try {
    let path = source;
    if (source.includes("src=") || /src\s*=/i.test(source)) {
      const match = srcAttribute.exec(source);
      if (match) path = match[1] ?? match[2] ?? source;
    }
    const base = host.replace(/\/+$/, "");
    const resolved = new URL(path, `${base}/`);
    const segments = resolved.pathname.split("/").filter((s) => s !== "");
    const last = segments.at(-1);
    if (last === undefined) return "";
    let name = last;
    try {
      name = decodeURIComponent(last);
    } catch {
      // an undecodable name is used as it is
    }
    return `${base}/assets/thumbsmini/${encodeURIComponent(name)}`;
  } catch {
    return "";
  }
}

function rank(p: Product): number {
  if (num(p.featured) > 0) return 2;
  return num(p.promotion) > 0 ? 1 : 0;
}

/** Featured first, then promoted (higher id first), then by views and id; ties keep the server's order. */
export function orderCatalog(products: readonly Product[]): Product[] {
  return catalogOrder(products).map((at) => products[at] as Product);
}

/** The positions of `products` in catalog order. */
export function catalogOrder(products: readonly Product[]): number[] {
  const keyed = products.map((p, at) => ({ at, rank: rank(p), id: num(p.id), views: num(p.views) }));
  keyed.sort((a, b) => {
    if (a.rank !== b.rank) return b.rank - a.rank;
    if (a.rank === 0 && a.views !== b.views) return b.views - a.views;
    if (a.id !== b.id) return b.id - a.id;
    return a.at - b.at;
  });
  return keyed.map((k) => k.at);
}

export interface Indexed {
  product: Product;
  /** Name and codes in lower case, one per line (a filter box holds no line break). */
  haystack: string;
}

/** What the filter searches in a product: name and codes in lower case, one per line. */
export function haystackOf(product: Product): string {
  return [product.name, product.product_name, product.code, product.product_code].map((v) => text(v).toLowerCase()).join("\n");
}

/** Built once per list, so that a keystroke only searches. */
export function indexCatalog(ordered: readonly Product[]): Indexed[] {
  return ordered.map((product) => ({ product, haystack: haystackOf(product) }));
}

/** The filter text as it is searched for. */
export const filterWanted = (filter: string): string => filter.trim().toLowerCase();

/** The entries whose name or code holds the (already trimmed, lower-case) text, in catalog order. */
export function matchingEntries(index: readonly Indexed[], wanted: string): readonly Indexed[] {
  if (wanted === "") return index;
  const out: Indexed[] = [];
  for (const entry of index) if (entry.haystack.includes(wanted)) out.push(entry);
  return out;
}

/**
 * The filter of one list, typed a key at a time: a text seen lately is
 * answered from memory (a Backspace re-searches nothing) and a new one
 * searches only what the narrowest remembered text inside it matched. What
 * it remembers is bounded by the entries it holds, not by the texts.
 */
export function filterMemo(heldEntries = 400_000): (index: readonly Indexed[], wanted: string) => readonly Product[] {
  let within: readonly Indexed[] | null = null;
  // Oldest first; a text used again moves to the end.
  const recent = new Map<string, { matches: readonly Indexed[]; products: readonly Product[] }>();
  let held = 0;
  return (index, wanted) => {
    if (within !== index) {
      within = index;
      recent.clear();
      held = 0;
    }
    const known = recent.get(wanted);
    if (known) {
      recent.delete(wanted);
      recent.set(wanted, known);
      return known.products;
    }
    let base: readonly Indexed[] = index;
    for (const [seen, { matches }] of recent) if (matches.length < base.length && wanted.includes(seen)) base = matches;
    const matches = matchingEntries(base, wanted);
    const entry = { matches, products: matches.map((e) => e.product) };
    recent.set(wanted, entry);
    held += matches.length;
    for (const [seen, old] of recent) {
      if (held <= heldEntries || seen === wanted) break;
      recent.delete(seen);
      held -= old.matches.length;
    }
    return entry.products;
  };
}

/** The products whose name or code holds the filter text, in catalog order. */
export function filterCatalog(index: readonly Indexed[], filter: string): Product[] {
  return matchingEntries(index, filterWanted(filter)).map((e) => e.product);
}
